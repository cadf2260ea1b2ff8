#pragma once
// A file's bytes seen in place: mapped into memory where the system allows,
// so that a read neither copies them nor fills fresh pages with them.

#include "Data/log_file.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zarvo {

// Not copyable. The bytes stay valid while it lives. A file that another
// program cuts short meanwhile may end the process (SIGBUS) where mapped
// files are not protected from it (not on Windows): map only files that
// nothing else writes while they are read, such as the log store under the
// window's lock, or logs that are finished.
class MappedFile {
public:
    // Maps `file` for reading, its whole length and, should it have grown
    // after the mapping, what it gained up to its end; `name` names it in
    // errors. A file that cannot be mapped (empty, not a regular file) is
    // read into `fallback` instead. Throws the fitting ZarvoError when the
    // file cannot be opened or read.
    MappedFile(const std::filesystem::path& file, const std::string& name, ByteBuffer& fallback);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const { return bytes_; }

private:
    void* map_ = nullptr;
    std::size_t mapped_ = 0;
    std::string_view bytes_;
};

}  // namespace zarvo
