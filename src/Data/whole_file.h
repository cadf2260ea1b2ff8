#pragma once
// A file written whole or not at all: the bytes go to a temporary file in the
// same folder, which is flushed to the disk and then renamed over the chosen
// name. On a failure the temporary is removed and nothing is left under the
// name; what was there before stays.

#include "Data/errors.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace zarvo {

// A file could not be written: which one, and why in the system's words
// ("No space left on device", "Permission denied", ...).
class FileWriteError : public OSError {
public:
    FileWriteError(const std::filesystem::path& path, const std::string& reason,
                     std::source_location where = std::source_location::current());
    const char* kind() const noexcept override { return "FileWriteError"; }
    const std::filesystem::path& path() const noexcept { return path_; }
    const std::string& reason() const noexcept { return reason_; }

private:
    std::filesystem::path path_;
    std::string reason_;
};

// Writes `bytes` to an open file as fwrite does: the count written, short on
// a failure with errno set. Tests put a failing one in its place to stand for
// a full disk.
using WriteBytes = std::function<std::size_t(const char* bytes, std::size_t size, std::FILE* file)>;

// Throws FileWriteError naming `file` (or the temporary, when that is
// where it failed). A symbolic link stays: the file it leads to is replaced.
void write_file_whole(const std::filesystem::path& file, std::string_view bytes, const WriteBytes& write = {});

// What an output path names now, and so how a file may be written there.
enum class OutputPlace {
    file,     // nothing yet, or a regular file: written whole beside it and renamed into place
    passage,  // a character device or a FIFO (a terminal, a pipe): written through, never replaced
    folder,   // refused
    other,    // a block device, a socket: refused
};
OutputPlace output_place(const std::filesystem::path& file);

// Writes `bytes` into the passage `file` as it stands: nothing is created,
// truncated or renamed. A FIFO that no one reads fails at once instead of
// waiting for a reader. Throws FileWriteError.
void write_file_through(const std::filesystem::path& file, std::string_view bytes);

}  // namespace zarvo
