/*
 * Parses a history URL into a HistoryLocation and turns a location back into text for messages. A
 * sqlite URL yields a percent-decoded file path. A postgresql or postgres URL is split into query,
 * database, user info, host and port; the query's options then either overwrite those fields or
 * are kept in order as extra connection keywords. Every failure throws HistoryUrlError, and a
 * password in the user info or the options is refused with advice instead of being echoed.
 */
#include "Data/history_url.h"

#include <charconv>

namespace zarvo {

namespace {

constexpr std::string_view sqlite_scheme = "sqlite://";
// Both spellings are accepted and read the same way.
constexpr std::string_view postgresql_schemes[] = {"postgresql://", "postgres://"};

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes; `what` names the URL's part in messages. Example: "my%20db" becomes "my
// db". A NUL in the result, whether decoded or literal, throws.
std::string percent_decoded(std::string_view text, std::string_view what)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // The two digits are read only when two characters follow the %, so a trailing "%4" yields
        // -1 and throws.
        const int high = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            throw HistoryUrlError("the history URL's " + std::string(what) + " has a % not followed by two hex digits");
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (out.find('\0') != std::string::npos)
        throw HistoryUrlError("the history URL's " + std::string(what) + " holds a NUL byte");
    return out;
}

int port_of(std::string_view text)
{
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // Rejects an empty text, a non-number, trailing text such as "54x", a value that overflows
    // int, and anything outside 1 to 65535, so "-5" and "0" throw too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        throw HistoryUrlError("the history URL's port must be a number from 1 to 65535");
    return port;
}

// The one message for a password found in either the user info or the options, so no message
// quotes the password.
constexpr const char* password_advice =
    "the history URL holds a password: keep it out of command lines and put it in ~/.pgpass, "
    "the file PGPASSFILE names, or PGPASSWORD";

// Option keys are the client library's keywords: letters, digits and "_".
bool is_keyword(std::string_view key)
{
    if (key.empty())
        return false;
    for (const char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

HistoryLocation postgresql_location(std::string_view rest)
{
    HistoryLocation location;
    location.engine = HistoryLocation::Engine::postgresql;
    std::string_view query;
    // The query is cut off first, so a "/" or "@" inside an option value cannot be taken for the
    // database or the user.
    if (const auto mark = rest.find('?'); mark != std::string_view::npos) {
        query = rest.substr(mark + 1);
        rest = rest.substr(0, mark);
    }
    std::string_view authority = rest;
    // The first "/" ends the authority; everything after it, further slashes included, is the
    // decoded database name.
    if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
        authority = rest.substr(0, slash);
        location.database = percent_decoded(rest.substr(slash + 1), "database");
    }
    // rfind makes the last "@" the separator. A ":" in the user info is taken for a password and
    // refused before decoding, so it never reaches a message.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view user_info = authority.substr(0, at);
        if (user_info.find(':') != std::string_view::npos)
            throw HistoryUrlError(password_advice);
        location.user = percent_decoded(user_info, "user");
        authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    // A bracketed host is an IPv6 address: "[::1]:5432" gives host "::1" and port "5432".
    // Otherwise the last ":" splits host and port, as in "db:5432".
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            throw HistoryUrlError("the history URL's host opens [ without closing it");
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            throw HistoryUrlError("the history URL has text after its host's ]");
        if (!after.empty())
            port = after.substr(1);
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    location.host = percent_decoded(host, "host");
    // A trailing ":" with nothing after it still goes to port_of and throws, as in "db:" or
    // "[::1]:".
    if (!port.empty() || authority.ends_with(':'))
        location.port = port_of(port);
    // Pairs are split on "&" and empty ones, as in "a=1&&b=2", are skipped. Keys are decoded
    // before any check, so an encoded "password" key is still refused.
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos)
            throw HistoryUrlError("the history URL's option " + percent_decoded(pair, "option") + " has no =value");
        const std::string key = percent_decoded(pair.substr(0, equals), "option");
        std::string value = percent_decoded(pair.substr(equals + 1), "option " + key);
        if (key == "password")
            throw HistoryUrlError(password_advice);
        if (!is_keyword(key))
            throw HistoryUrlError("the history URL's option \"" + key + "\" is not a connection keyword");
        // The options reach the client as "key=value;…": a ";" would start another.
        if (value.find(';') != std::string::npos)
            throw HistoryUrlError("the history URL's option " + key + " holds a ;");
        if (key == "host")
            location.host = std::move(value);
        else if (key == "port")
            location.port = port_of(value);
        else if (key == "user")
            location.user = std::move(value);
        else if (key == "dbname")
            location.database = std::move(value);
        else
            location.options.emplace_back(key, std::move(value));
    }
    return location;
}

}  // namespace

HistoryLocation parse_history_url(std::string_view url)
{
    if (url.starts_with(sqlite_scheme)) {
        // sqlite:///home/me/h.sqlite is the file /home/me/h.sqlite; sqlite:///C:/h.sqlite is C:/h.sqlite.
        std::string_view path = url.substr(sqlite_scheme.size());
        if (!path.starts_with('/'))
            throw HistoryUrlError("a SQLite history URL names a file by its whole path: sqlite:///path/file.sqlite");
        // A drive path loses its leading slash: "/C:/h.sqlite" becomes "C:/h.sqlite".
        if (path.size() > 3 && path[2] == ':' && path[0] == '/')
            path.remove_prefix(1);
        HistoryLocation location;
        location.path = percent_decoded(path, "file");
        if (location.path.find_first_not_of('/') == std::string::npos)
            throw HistoryUrlError("a SQLite history URL names a file by its whole path: sqlite:///path/file.sqlite");
        return location;
    }
    for (const std::string_view scheme : postgresql_schemes)
        if (url.starts_with(scheme))
            return postgresql_location(url.substr(scheme.size()));
    throw HistoryUrlError("a history URL starts with sqlite:/// or postgresql://");
}

std::string shown_location(const HistoryLocation& location)
{
    // A sqlite location shows just its file path.
    if (location.engine == HistoryLocation::Engine::sqlite)
        return location.path;
    std::string text = "postgresql://";
    if (!location.user.empty())
        text.append(location.user).append("@");
    // A socket folder is named after the database, as the URL would name it.
    const bool socket = location.host.starts_with('/');
    // A host holding ":" is an IPv6 address and is bracketed, so the port's ":" stays apart from
    // it.
    const bool bracketed = !socket && location.host.find(':') != std::string::npos;
    if (!socket)
        text.append(bracketed ? "[" : "").append(location.host).append(bracketed ? "]" : "");
    if (location.port)
        text.append(":").append(std::to_string(*location.port));
    text.append("/").append(location.database);
    if (socket)
        text.append("?host=").append(location.host);
    return text;
}

}  // namespace zarvo
