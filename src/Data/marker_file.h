#pragma once
// The markers of a log, kept in a file beside it, "<log file name>.markers.json":
// {"markers": [{"name": ..., "kind": "start"|"stop"|"moment", "timeStamp": ...}]},
// the time stamps on the log's clock.

#include "Data/errors.h"
#include "Data/session_markers.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

inline constexpr std::string_view markers_file_suffix = ".markers.json";

// "<folder>/<log file name>.markers.json".
std::filesystem::path markers_file_in(const std::filesystem::path& folder, const std::filesystem::path& log);
// Beside the log.
std::filesystem::path markers_file_beside(const std::filesystem::path& log);

std::string markers_json_text(std::span<const Marker> markers);

// The markers a file's text holds. An entry that is not a marker is left out
// with a line in `errors`; text that is not JSON of that shape throws ValueError.
std::vector<Marker> parse_markers_json(std::string_view text, std::vector<std::string>& errors);

// Nothing for a file that does not exist; throws ValueError for one that
// holds no markers file, OSError for one that cannot be read.
std::vector<Marker> read_markers_file(const std::filesystem::path& file, std::vector<std::string>& errors);

// Written beside the file and renamed into place, so no half file is ever
// read. Throws OSError when it cannot.
void write_markers_file(const std::filesystem::path& file, std::span<const Marker> markers);

}  // namespace zarvo
