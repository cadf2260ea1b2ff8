#pragma once
// Performance logs of realistic rows for the benchmarks: one app's recording,
// a row a second, from the one log row generator (tools/log_rows).

#include <cstddef>
#include <filesystem>
#include <string>

namespace zarvo::bench {

// The row of second `i` of the recording, line end included.
std::string realistic_row(std::size_t i);

// Writes the header and rows 0 to `rows` - 1 to `file`, row by row so that a
// large log costs no memory; returns the file's size.
std::size_t write_realistic_log(const std::filesystem::path& file, std::size_t rows);

}  // namespace zarvo::bench
