#include "Data/whole_file.h"

#include "Data/utf8.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

// The one platform choice of this unit: opening a file by a wide path and
// flushing it to the disk are _wfopen and _commit on Windows, fopen and fsync
// elsewhere; a passage is opened without waiting for a reader on POSIX.
#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::string reason_of(int error)
{
    return std::generic_category().message(error);
}

std::FILE* open_for_writing(const fs::path& path)
{
#if defined(_WIN32)
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

bool flush_to_disk(std::FILE* file)
{
    if (std::fflush(file) != 0)
        return false;
#if defined(_WIN32)
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

// Beside the file, hidden where dots hide files, and unlikely to meet a name
// in use: a clash only fails the write, it never overwrites a file.
fs::path temporary_beside(const fs::path& file)
{
    std::random_device random;
    const auto tag = (static_cast<unsigned long long>(random()) << 32) ^ random();
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", tag);
    fs::path name = file.filename();
    name += suffix;
    return file.parent_path() / (fs::path(".") += name);
}

// Removes the temporary as it leaves, unless it was renamed into place.
class Temporary {
public:
    explicit Temporary(fs::path path) : path_(std::move(path)) {}
    ~Temporary()
    {
        if (file_)
            std::fclose(file_);
        if (!kept_) {
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    const fs::path& path() const { return path_; }
    std::FILE*& file() { return file_; }
    void keep() { kept_ = true; }

private:
    fs::path path_;
    std::FILE* file_ = nullptr;
    bool kept_ = false;
};

}  // namespace

FileWriteError::FileWriteError(const fs::path& path, const std::string& reason, std::source_location where)
    : OSError("Cannot write " + path_to_utf8(path) + ": " + reason, where), path_(path), reason_(reason)
{
}

void write_file_whole(const fs::path& chosen, std::string_view bytes, const WriteBytes& write)
{
    if (chosen.filename().empty())
        throw FileWriteError(chosen, reason_of(EISDIR));
    // Through a link to a file, the file is what is replaced; the link stays.
    std::error_code link_code;
    fs::path target = chosen;
    if (fs::is_symlink(fs::symlink_status(chosen, link_code))) {
        const fs::path resolved = fs::weakly_canonical(chosen, link_code);
        if (!link_code && !resolved.filename().empty())
            target = resolved;
    }
    const fs::path& file = target;
    Temporary temporary(temporary_beside(file));
    // Until the rename the user's file is untouched; messages name the
    // chosen file, which is what the user knows.
    errno = 0;
    temporary.file() = open_for_writing(temporary.path());
    if (!temporary.file())
        throw FileWriteError(chosen, reason_of(errno ? errno : EIO));

    std::size_t written = 0;
    while (written < bytes.size()) {
        errno = 0;
        const std::size_t size = bytes.size() - written;
        const std::size_t wrote = write ? write(bytes.data() + written, size, temporary.file())
                                        : std::fwrite(bytes.data() + written, 1, size, temporary.file());
        if (wrote == 0)
            throw FileWriteError(chosen, reason_of(errno ? errno : EIO));
        written += wrote;
    }
    errno = 0;
    const bool flushed = flush_to_disk(temporary.file());
    const int flush_error = errno;
    std::FILE* const open = temporary.file();
    temporary.file() = nullptr;
    if (std::fclose(open) != 0 || !flushed)
        throw FileWriteError(chosen, reason_of(flush_error ? flush_error : errno ? errno : EIO));

    std::error_code code;
    fs::rename(temporary.path(), file, code);
    if (code)
        throw FileWriteError(chosen, code.message());
    temporary.keep();
}

OutputPlace output_place(const fs::path& file)
{
    std::error_code code;
    const fs::file_status status = fs::status(file, code);
    switch (status.type()) {
    case fs::file_type::not_found:
    case fs::file_type::none:
    case fs::file_type::regular: return OutputPlace::file;
    case fs::file_type::character:
    case fs::file_type::fifo: return OutputPlace::passage;
    case fs::file_type::directory: return OutputPlace::folder;
    default: return OutputPlace::other;
    }
}

void write_file_through(const fs::path& file, std::string_view bytes)
{
#if defined(_WIN32)
    errno = 0;
    std::FILE* out = _wfopen(file.c_str(), L"ab");
    if (!out)
        throw FileWriteError(file, reason_of(errno ? errno : EIO));
    const std::size_t wrote = std::fwrite(bytes.data(), 1, bytes.size(), out);
    const int write_error = errno;
    if (std::fclose(out) != 0 || wrote != bytes.size())
        throw FileWriteError(file, reason_of(write_error ? write_error : EIO));
#else
    // Non-blocking, so that a FIFO with no reader fails (ENXIO) rather than
    // holds the program; then blocking again, as a pipe's writer expects.
    const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        throw FileWriteError(file, error == ENXIO ? "no one reads from it" : reason_of(error));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            throw FileWriteError(file, reason_of(error));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && errno != EINTR)
        throw FileWriteError(file, reason_of(errno));
#endif
}

}  // namespace zarvo
