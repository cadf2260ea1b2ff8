#pragma once
// Performance logs with realistic values, written row by row so that making
// a large one costs no memory.

#include <cstddef>
#include <filesystem>
#include <random>
#include <string>

namespace zarvo::bench {

// The sample row with index `i` (its time stamp follows from it); `random`
// gives the other values their variation.
std::string realistic_row(std::size_t i, std::mt19937& random);

// Writes a header and `rows` samples to `file`; returns the file's size.
std::size_t write_realistic_log(const std::filesystem::path& file, std::size_t rows);

}  // namespace zarvo::bench
