#include "Report/report_file.h"

#include "Data/utf8.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

// The one platform choice of this unit: opening a file by a wide path and
// flushing it to the disk are _wfopen and _commit on Windows, fopen and fsync
// elsewhere.
#if defined(_WIN32)
#include <io.h>
#else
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

ReportWriteError::ReportWriteError(const fs::path& path, const std::string& reason, std::source_location where)
    : OSError("Cannot write " + path_to_utf8(path) + ": " + reason, where), path_(path), reason_(reason)
{
}

void write_file_whole(const fs::path& file, std::string_view bytes, const WriteBytes& write)
{
    if (file.filename().empty())
        throw ReportWriteError(file, reason_of(EISDIR));
    Temporary temporary(temporary_beside(file));
    // Until the rename the user's file is untouched; messages name the
    // chosen file, which is what the user knows.
    errno = 0;
    temporary.file() = open_for_writing(temporary.path());
    if (!temporary.file())
        throw ReportWriteError(file, reason_of(errno ? errno : EIO));

    std::size_t written = 0;
    while (written < bytes.size()) {
        errno = 0;
        const std::size_t size = bytes.size() - written;
        const std::size_t wrote = write ? write(bytes.data() + written, size, temporary.file())
                                        : std::fwrite(bytes.data() + written, 1, size, temporary.file());
        if (wrote == 0)
            throw ReportWriteError(file, reason_of(errno ? errno : EIO));
        written += wrote;
    }
    errno = 0;
    const bool flushed = flush_to_disk(temporary.file());
    const int flush_error = errno;
    std::FILE* const open = temporary.file();
    temporary.file() = nullptr;
    if (std::fclose(open) != 0 || !flushed)
        throw ReportWriteError(file, reason_of(flush_error ? flush_error : errno ? errno : EIO));

    std::error_code code;
    fs::rename(temporary.path(), file, code);
    if (code)
        throw ReportWriteError(file, code.message());
    temporary.keep();
}

}  // namespace zarvo
