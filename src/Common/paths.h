#pragma once
// Where the tool keeps its files on the workstation.

#include <exception>
#include <filesystem>
#include <source_location>

namespace zarvo {

inline constexpr const char* user_dir_name = "ZarvoPerformanceData";

// <home>/ZarvoPerformanceData, created (one level) when it does not exist.
// Throws when it cannot be created.
std::filesystem::path get_user_dir();

// Where a file dialog starts: the user data directory, or the home directory
// (after logging why) when that cannot be made.
std::filesystem::path dialog_start_dir();

// <home>/.tempcsv; creates nothing.
std::filesystem::path get_temp_csv_dir();

// <home>/.tempcsv/Performance: the pulled copies of the performance logs.
std::filesystem::path get_log_store_dir();

// Removes the log store with everything in it. A failure is logged (after the
// "File" notice for a permission error) and never passed on.
void delete_csv_files();

// Writes the error report of a failed file operation; a permission error (a
// file that another program holds open) first shows the "File" notice.
void report_file_failure(std::exception_ptr failure,
                         std::source_location caught_at = std::source_location::current());

// Creates `dir` one level deep (its parent must exist); nothing when it exists.
// Throws the error kind that fits the failure.
void create_directory_one_level(const std::filesystem::path& dir);

}  // namespace zarvo
