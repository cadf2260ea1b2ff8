#pragma once
// A fresh home directory for one test: HOME (USERPROFILE on Windows) points
// into a new temporary folder for the test's lifetime.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zarvo::test {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path error_log() const;
    // The error log's content, "" when it does not exist.
    std::string error_log_text() const;
    // The message of each error log record, in order: what the record holds
    // after its two time stamps, without the record's own line end.
    std::vector<std::string> error_log_messages() const;

private:
    std::filesystem::path path_;
    std::optional<std::string> old_home_;
};

// Sets (or with nullopt unsets) an environment variable.
void set_env(const char* name, const std::optional<std::string>& value);

// Reads a whole file in binary.
std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& content);

// Makes the entries of `dir` impossible to remove, also for root (the
// immutable attribute there, write permission otherwise). Returns false when
// the file system cannot do it. undo_unremovable reverses it.
bool make_unremovable(const std::filesystem::path& dir);
void undo_unremovable(const std::filesystem::path& dir);

}  // namespace zarvo::test
