/*
 * Checks what the user types to reach a headset over Wi-Fi, and picks the headset's IPv4 address
 * out of `ip` output, using hand-written parsers over string_view. check_wifi_address trims the
 * text and splits it into a host and a port, bracketed or not. It tests the host with is_ipv4,
 * is_ipv6 or is_host_name and the port with strict_number, and returns either a WifiAddress or a
 * sentence for the user. The helpers share split and strict_number, and none of them throws on bad
 * input.
 */
#include "Common/wifi_address.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace zarvo {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

std::string_view trimmed(std::string_view text)
{
    // isspace is given an unsigned char so that bytes above 127 do not become negative values.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    // Empty pieces are kept: "a..b" gives "a", "", "b", and "" gives a single empty piece. Callers
    // rely on this to reject empty labels and groups.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Decimal digits only, no sign and no leading zero; nothing past `max`.
std::optional<int> strict_number(std::string_view text, int max)
{
    // Five digits at most means at most 99999, so the int cannot overflow. "0" passes, while "08"
    // and "+8" fail.
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), is_digit) ||
        (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    int value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    if (value > max)
        return std::nullopt;
    return value;
}

bool is_ipv4(std::string_view text)
{
    const auto parts = split(text, '.');
    return parts.size() == 4 &&
           std::all_of(parts.begin(), parts.end(), [](std::string_view part) { return strict_number(part, 255); });
}

bool all_digits_and_dots(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return is_digit(c) || c == '.'; });
}

bool is_ipv6_groups(std::string_view text, std::size_t& groups)
{
    // An empty side of "::" adds no groups and is valid.
    if (text.empty())
        return true;
    for (const auto group : split(text, ':')) {
        if (group.empty() || group.size() > 4 || !std::all_of(group.begin(), group.end(), is_hex))
            return false;
        // groups is added to rather than reset, so the caller totals both sides of "::" and any
        // IPv4 tail.
        ++groups;
    }
    return true;
}

// Eight groups of up to four hex digits, "::" once for a run of zero groups,
// an IPv4 tail for the last two, and a zone ("%wlan0") for link-local ones.
bool is_ipv6(std::string_view text)
{
    if (const auto zone = text.find('%'); zone != std::string_view::npos) {
        const auto name = text.substr(zone + 1);
        if (name.empty() || !std::all_of(name.begin(), name.end(),
                                         [](char c) { return is_alnum(c) || c == '_' || c == '.' || c == '-'; }))
            return false;
        // The zone is removed before the address itself is checked, so "fe80::1%wlan0" is checked
        // as "fe80::1".
        text = text.substr(0, zone);
    }
    std::size_t tail_groups = 0;
    if (const auto last_colon = text.rfind(':'); last_colon != std::string_view::npos &&
                                                 text.substr(last_colon + 1).find('.') != std::string_view::npos) {
        if (!is_ipv4(text.substr(last_colon + 1)))
            return false;
        // A dotted tail stands for the last two groups.
        tail_groups = 2;
        // Keep a "::" just before the tail ("::ffff:1.2.3.4" keeps "::ffff").
        const bool after_gap = last_colon > 0 && text[last_colon - 1] == ':';
        text = text.substr(0, after_gap ? last_colon + 1 : last_colon);
    }
    const auto gap = text.find("::");
    std::size_t groups = tail_groups;
    if (gap == std::string_view::npos)
        return is_ipv6_groups(text, groups) && groups == 8;
    if (text.find("::", gap + 1) != std::string_view::npos)
        return false;
    // With "::" fewer than eight written groups are required, because the gap stands for at least
    // one zero group.
    return is_ipv6_groups(text.substr(0, gap), groups) && is_ipv6_groups(text.substr(gap + 2), groups) &&
           groups < 8;
}

// Letters, digits and inner hyphens in labels of 1 to 63, 253 in all; a name
// made only of digits and dots is a mistyped IPv4 address, not a name.
bool is_host_name(std::string_view text)
{
    if (text.empty() || text.size() > 253 || all_digits_and_dots(text))
        return false;
    const auto labels = split(text, '.');
    return std::all_of(labels.begin(), labels.end(), [](std::string_view label) {
        return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
               std::all_of(label.begin(), label.end(), [](char c) { return is_alnum(c) || c == '-'; });
    });
}

AddressCheck problem(std::string text)
{
    return {std::nullopt, std::move(text)};
}

}  // namespace

std::string WifiAddress::text() const
{
    // Only an IPv6 host contains ':'. For example "fe80::1" with port 5555 gives "[fe80::1]:5555".
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

AddressCheck check_wifi_address(std::string_view text, std::optional<int> default_port)
{
    text = trimmed(text);
    if (text.empty())
        return problem("Enter the headset's address, such as 192.168.1.20:5555.");
    std::string_view host;
    std::string_view port;
    bool has_port = false;
    // A leading '[' means a bracketed IPv6 host. Without a closing ']' nothing more can be parsed.
    if (text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return problem("The IPv6 address lacks its closing bracket ].");
        host = text.substr(1, close - 1);
        const auto rest = text.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return problem("Only :PORT may follow the bracketed IPv6 address.");
        has_port = !rest.empty();
        port = has_port ? rest.substr(1) : rest;
        if (!is_ipv6(host))
            return problem("\"" + std::string(host) + "\" is not an IPv6 address.");
    } else {
        const auto colon = text.find(':');
        // Two colons outside brackets can only be an unbracketed IPv6 address, whose port could
        // not be told apart.
        if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos)
            return problem("Put an IPv6 address in brackets, such as [fe80::1]:5555.");
        host = text.substr(0, colon);
        has_port = colon != std::string_view::npos;
        port = has_port ? text.substr(colon + 1) : std::string_view{};
        // Digits and dots alone are judged as IPv4, anything else as a host name.
        if (all_digits_and_dots(host) ? !is_ipv4(host) : !is_host_name(host))
            return problem("\"" + std::string(host) +
                           "\" is neither an IPv4 address (four numbers from 0 to 255) nor a host name.");
    }
    WifiAddress address{std::string(host), 0};
    if (has_port) {
        const auto number = strict_number(port, 65535);
        // Port 0, "05555" and "70000" are all rejected here.
        if (!number || *number == 0)
            return problem("The port must be a number from 1 to 65535.");
        address.port = *number;
    } else if (default_port) {
        address.port = *default_port;
    } else {
        // This value is used only to build the suggested text in the message; the result carries
        // no address.
        address.port = 37000;
        return problem("Add the port the headset shows, such as " + address.text() + ".");
    }
    return {std::move(address), {}};
}

std::optional<std::string> pairing_code_problem(std::string_view code)
{
    code = trimmed(code);
    // Exactly six ASCII digits after trimming spaces; anything else gets the same message.
    if (code.size() == 6 && std::all_of(code.begin(), code.end(), is_digit))
        return std::nullopt;
    return "The pairing code is the six digits the headset shows.";
}

std::optional<std::string> parse_wlan_address(std::string_view ip_output)
{
    for (const auto raw_line : split(ip_output, '\n')) {
        const auto line = trimmed(raw_line);
        if (!line.starts_with("inet "))
            continue;
        auto rest = line.substr(5);
        rest = rest.substr(0, std::min(rest.find('/'), rest.find(' ')));
        if (is_ipv4(rest))
            return std::string(rest);
    }
    return std::nullopt;
}

}  // namespace zarvo
