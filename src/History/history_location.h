#pragma once
// Which history the tool uses when it is not told: the one ZARVO_HISTORY
// names, else the SQLite file ZarvoPerformanceData/history.sqlite.

#include "Data/history_url.h"

#include <optional>
#include <string>

namespace zarvo {

inline constexpr const char* history_variable = "ZARVO_HISTORY";
inline constexpr const char* history_file_name = "history.sqlite";

// `url` when given, else the default above. Throws HistoryUrlError for a bad
// URL and the fitting ZarvoError when the user data folder cannot be made.
HistoryLocation history_location(const std::optional<std::string>& url);

}  // namespace zarvo
