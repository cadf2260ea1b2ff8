/*
 * Parses captured adb output with stateless functions. parse_adb_devices splits the listing into
 * lines, skips the header, banners and blank lines, and hands each remaining line to
 * parse_device_line. That function splits the line on blanks and accepts it only when its second
 * word is a known state; it then gathers the state words and reads the key:value fields that
 * follow. answer() trims each line of an adb reply, drops banners and flags success when any kept
 * line starts with an expected prefix. adb_refusal sorts error text by substring.
 */
#include "Common/adb_devices.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <optional>

namespace zarvo {

namespace {

// '\r' counts as a blank, so a CR LF line end leaves no stray character on the last word.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Runs of blanks collapse and leading or trailing blanks give no empty words; the views point into
// `line`.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The fields adb appends after the state in the long listing; anything else
// after the state (the "no permissions" explanation) belongs to the state.
constexpr std::array<std::string_view, 6> kFieldKeys{
    "usb", "product", "model", "device", "transport_id", "features"};

// The value is everything after the first colon, any later colons included; a word whose name is
// not in kFieldKeys is not a field.
bool is_field(std::string_view word, std::string_view& key, std::string_view& value) {
    const auto colon = word.find(':');
    if (colon == std::string_view::npos) return false;
    const auto name = word.substr(0, colon);
    if (std::find(kFieldKeys.begin(), kFieldKeys.end(), name) == kFieldKeys.end()) return false;
    key = name;
    value = word.substr(colon + 1);
    return true;
}

// States adb itself prints; a line whose second word is none of these is
// not a device line (a banner or an error adb wrote to the same stream).
constexpr std::array<std::string_view, 10> kOtherStates{
    "bootloader", "recovery", "sideload", "rescue", "host",
    "connecting", "authorizing", "detached", "unknown", "disconnected"};

// "no permissions" spans two words, and adb may follow the second with ';'; `second` is empty when
// the line has only two words.
bool state_of(std::string_view first, std::string_view second, AdbDeviceState& state) {
    if (first == "device") state = AdbDeviceState::device;
    else if (first == "unauthorized") state = AdbDeviceState::unauthorized;
    else if (first == "offline") state = AdbDeviceState::offline;
    else if (first == "no" && (second == "permissions" || second == "permissions;"))
        state = AdbDeviceState::no_permissions;
    else if (std::find(kOtherStates.begin(), kOtherStates.end(), first) != kOtherStates.end())
        state = AdbDeviceState::other;
    else return false;
    return true;
}

// Empty text is rejected, so "host:" with nothing after the colon does not count as having a port.
bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// HOST:PORT (a bracketed IPv6 host included) or an mDNS service name that
// adb gives to headsets paired over Wi-Fi.
bool looks_like_network_serial(std::string_view serial) {
    if (serial.find("._adb-tls-connect._tcp") != std::string_view::npos ||
        serial.find("._adb._tcp") != std::string_view::npos)
        return true;
    const auto colon = serial.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    return all_digits(serial.substr(colon + 1)) && serial.find('/') == std::string_view::npos;
}

std::string join(const std::vector<std::string_view>& words, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
        if (!text.empty()) text += ' ';
        text += words[i];
    }
    return text;
}

std::optional<AdbDevice> parse_device_line(std::string_view line) {
    const auto words = split_words(line);
    if (words.size() < 2) return std::nullopt;
    AdbDevice entry;
    const std::string_view next = words.size() > 2 ? words[2] : std::string_view{};
    if (!state_of(words[1], next, entry.state)) return std::nullopt;
    entry.serial = std::string(words[0]);

    std::size_t first_field = 2;
    // For other states first_field stays 2, so state_text is the single state word; for "no
    // permissions" the explanation words up to the first known field join it.
    if (entry.state == AdbDeviceState::no_permissions) {
        std::string_view key, value;
        while (first_field < words.size() && !is_field(words[first_field], key, value))
            ++first_field;
    }
    entry.state_text = join(words, 1, first_field);

    // A usb: field marks a USB attachment, whatever the serial looks like.
    bool usb = false;
    for (std::size_t i = first_field; i < words.size(); ++i) {
        std::string_view key, value;
        if (!is_field(words[i], key, value)) continue;
        if (key == "usb") usb = true;
        else if (key == "model") entry.model = std::string(value);
        else if (key == "product") entry.product = std::string(value);
        else if (key == "device") entry.device = std::string(value);
        else if (key == "transport_id") entry.transport_id = std::string(value);
    }
    entry.wifi = !usb && looks_like_network_serial(entry.serial);
    return entry;
}

}  // namespace

std::vector<AdbDevice> parse_adb_devices(std::string_view output) {
    std::vector<AdbDevice> devices;
    std::size_t start = 0;
    // The <= test still parses text after the last newline; output ending in '\n' yields a final
    // empty line that is skipped, and start then passes the size.
    while (start <= output.size()) {
        auto end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        const auto line = output.substr(start, end - start);
        start = end + 1;
        // Lines starting with '*' are daemon banners.
        if (line.empty() || line.front() == '*' || line.starts_with("List of devices")) continue;
        if (auto entry = parse_device_line(line)) devices.push_back(std::move(*entry));
    }
    return devices;
}

}  // namespace zarvo

namespace zarvo {

namespace {

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Each line is trimmed of blanks at both ends; blank lines and '*' banners are dropped.
std::vector<std::string_view> answer_lines(std::string_view output) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        auto end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        auto line = output.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
        while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
        if (!line.empty() && line.front() != '*') lines.push_back(line);
    }
    return lines;
}

// adb's words without banners, and whether a line starts with one of `good`.
AdbAnswer answer(std::string_view output, std::initializer_list<std::string_view> good) {
    AdbAnswer result;
    for (const auto line : answer_lines(output)) {
        if (!result.message.empty()) result.message += '\n';
        result.message += line;
        for (const auto start : good)
            if (line.starts_with(start)) result.ok = true;
    }
    return result;
}

}  // namespace

bool is_network_serial(std::string_view serial) { return looks_like_network_serial(serial); }

AdbRefusal adb_refusal(std::string_view error_output) {
    // The checks run in order and the first match wins: text holding both "unauthorized" and "more
    // than one device" counts as unauthorized.
    if (has(error_output, "unauthorized") || has(error_output, "still authorizing"))
        return AdbRefusal::unauthorized;
    if (has(error_output, "device offline")) return AdbRefusal::offline;
    if (has(error_output, "more than one device")) return AdbRefusal::more_than_one;
    // Both halves must appear, around the quoted serial, for that form of not-found to count.
    if ((has(error_output, "device '") && has(error_output, "' not found")) ||
        has(error_output, "no devices/emulators found") || has(error_output, "device not found"))
        return AdbRefusal::not_found;
    return AdbRefusal::none;
}

AdbAnswer parse_connect_answer(std::string_view output) {
    // "already connected to" counts as success as well.
    return answer(output, {"connected to ", "already connected to "});
}

AdbAnswer parse_pair_answer(std::string_view output) { return answer(output, {"Successfully paired to "}); }

AdbAnswer parse_disconnect_answer(std::string_view output) { return answer(output, {"disconnected "}); }

AdbAnswer parse_tcpip_answer(std::string_view output) { return answer(output, {"restarting in TCP mode port: "}); }

}  // namespace zarvo
