#pragma once
// The one way a test makes a temporary folder. Its name comes from mkdtemp
// (on Windows from a creation that fails when the name is taken), so that
// test processes that ctest starts together never share one: no clock, no
// rand(), no fixed name.

#include <filesystem>
#include <string>

namespace zarvo::test {

// A new empty folder "<prefix>-XXXXXX" in the system's temporary directory.
// Throws when none can be made.
std::filesystem::path make_temp_dir(const std::string& prefix);

// A folder of make_temp_dir for the object's lifetime, removed with
// everything in it at the end.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "zarvo-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace zarvo::test
