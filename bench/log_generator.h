#pragma once
// Performance logs with realistic values, written row by row so that making
// a large one costs no memory.

#include <cstddef>
#include <filesystem>

namespace zarvo::bench {

// Writes a header and `rows` samples to `file`; returns the file's size.
std::size_t write_realistic_log(const std::filesystem::path& file, std::size_t rows);

}  // namespace zarvo::bench
