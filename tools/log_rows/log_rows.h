#pragma once
// Performance log rows as a headset's metrics service writes them: one row a
// second, time stamps in seconds since the epoch, figures that move as an
// app's load does (frame drops, memory that climbs until a clean-up, a
// headset that warms up). Every row is a pure function of the seed, the app,
// the second the recording began and its own second, so the same inputs give
// the same bytes in any process at any time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace zarvo::log_rows {

// A second at which recordings of the benchmarks and tests begin.
inline constexpr std::int64_t recording_start = 1'700'000'010;

// The header row of every log, line end included.
const std::string& header();

// The row written at second `t` (not before `started`) for app number `app`
// of a recording that began at `started`, line end included. Apps differ in
// refresh rate, eye buffer, load, memory and SDK version.
std::string row(std::uint64_t seed, std::size_t app, std::int64_t started, std::int64_t t);

// A whole log: the header, then `rows` rows of app `app`, one a second from
// `started` on.
std::string log_text(std::size_t rows, std::uint64_t seed = 1, std::size_t app = 0,
                     std::int64_t started = recording_start);

// Writes the same log to `file` row by row, so that a large one costs no
// memory; returns the file's size. Throws std::runtime_error when it cannot.
std::size_t write_log(const std::filesystem::path& file, std::size_t rows, std::uint64_t seed = 1,
                      std::size_t app = 0, std::int64_t started = recording_start);

}  // namespace zarvo::log_rows
