#pragma once
// Where the history lives, as the user names it: "sqlite:///path/file.sqlite"
// for a file of one desk, "postgresql://user@host:port/database?key=value"
// for a team's server. A password is never part of it: the server's client
// library takes it from ~/.pgpass, PGPASSFILE or PGPASSWORD.

#include "Data/errors.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvo {

class HistoryUrlError : public ZarvoError {
public:
    using ZarvoError::ZarvoError;
    const char* kind() const noexcept override { return "HistoryUrlError"; }
};

struct HistoryLocation {
    enum class Engine { sqlite, postgresql };
    Engine engine = Engine::sqlite;
    std::string path;  // sqlite: the file (UTF-8)
    // postgresql: each empty or absent when the URL leaves it to the client's defaults.
    std::string user;
    std::string host;  // a name, an address, or a folder holding the server's socket
    std::optional<int> port;
    std::string database;
    std::vector<std::pair<std::string, std::string>> options;  // the query's key=value pairs, in order
    bool operator==(const HistoryLocation&) const = default;
};

// Throws HistoryUrlError naming what is wrong; the message never repeats a
// password that the URL held.
HistoryLocation parse_history_url(std::string_view url);

// The location as messages show it: the URL without anything secret.
std::string shown_location(const HistoryLocation& location);

}  // namespace zarvo
