/*
 * Thin wrappers over log_rows for the benchmarks: a single row by its second, and whole logs
 * written through it.
 */
#include "log_generator.h"

#include "log_rows/log_rows.h"

namespace zarvo::bench {

std::string realistic_row(std::size_t i)
{
    return log_rows::row(1, 0, log_rows::recording_start, log_rows::recording_start + static_cast<std::int64_t>(i));
}

std::size_t write_realistic_log(const std::filesystem::path& file, std::size_t rows)
{
    return log_rows::write_log(file, rows);
}

}  // namespace zarvo::bench
