/*
 * Creates temporary folders with names no other process holds. On POSIX, mkdtemp picks and creates
 * the name in one step; on Windows, random names are tried until a creation succeeds. TempDir
 * removes its folder recursively when destroyed, ignoring errors.
 */
#include "support/temp_dir.h"

#include <cerrno>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <random>
#else
#include <cstdlib>
#endif

namespace zarvo::test {

namespace fs = std::filesystem;

fs::path make_temp_dir(const std::string& prefix)
{
    const fs::path base = fs::temp_directory_path();
#if defined(_WIN32)
    // Creating a folder fails when the name is taken: a name is ours once
    // the creation succeeds.
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The name joins two random_device draws in decimal; a taken name is retried, up to 100
        // times.
        const fs::path dir = base / (prefix + "-" + std::to_string(seed()) + std::to_string(seed()));
        std::error_code code;
        if (fs::create_directory(dir, code))
            return dir;
        // Any error other than a taken name ends the search at once.
        if (code && code != std::errc::file_exists)
            throw fs::filesystem_error("cannot make a temporary folder", dir, code);
    }
    throw fs::filesystem_error("cannot make a temporary folder", base,
                               std::make_error_code(std::errc::file_exists));
#else
    // mkdtemp rewrites the six X's in place, so it needs a writable, null-terminated copy of the
    // pattern.
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        throw fs::filesystem_error("cannot make a temporary folder", fs::path(pattern),
                                   std::error_code(errno, std::generic_category()));
    return fs::path(name.data());
#endif
}

TempDir::TempDir(const std::string& prefix) : path_(make_temp_dir(prefix)) {}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ignored);
}

}  // namespace zarvo::test
