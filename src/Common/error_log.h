#pragma once
// The error log: one file in the user data directory, opened for appending at
// start-up and written only through set_log_text.

#include <filesystem>
#include <string>

namespace zarvo {

inline constexpr const char* error_log_name = "zarvo_performance_tools.log";

// Opens (and creates when missing) the error log for appending; replaces a log
// opened earlier. Throws OSError when the file cannot be opened.
void open_error_log(const std::filesystem::path& file);

// Appends one error record: "<day, dd Mon yyyy hh:mm:ss> [line:N] ERROR
// <yyyy-mm-dd hh:mm:ss>:<log_temp>". Safe from any thread; records never
// interleave. A record that cannot be written is reported on standard error
// and dropped.
void set_log_text(const std::string& log_temp);

}  // namespace zarvo
