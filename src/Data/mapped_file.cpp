// The one platform choice of this unit: how a file is mapped. POSIX maps it
// with mmap (Linux fills the page table at once), Windows with a file
// mapping; either way a file that cannot be mapped is read as a stream.

#include "Data/mapped_file.h"

#include "Data/errors.h"

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zarvo {
namespace {

[[noreturn]] void throw_open_failure(int code, const std::string& name)
{
    throw_system_error(std::error_code(code != 0 ? code : EIO, std::generic_category()),
                       "cannot open the performance log " + name);
}

// The whole file through a stream, as it was read before files were mapped.
std::string_view read_whole(const std::filesystem::path& file, const std::string& name, ByteBuffer& into)
{
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw_open_failure(errno, name);
    std::error_code size_error;
    const auto size = std::filesystem::file_size(file, size_error);
    into.resize(0);
    read_to_end(in, into, size_error ? 0 : static_cast<std::size_t>(size), name);
    return into.view();
}

}  // namespace

#if defined(_WIN32)

MappedFile::MappedFile(const std::filesystem::path& file, const std::string& name, ByteBuffer& fallback)
{
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER size{};
        if (GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size) && size.QuadPart > 0 &&
            static_cast<unsigned long long>(size.QuadPart) <= SIZE_MAX) {
            if (HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
                map_ = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
                CloseHandle(mapping);
                mapped_ = static_cast<std::size_t>(size.QuadPart);
            }
            // A file that grew after the mapping is read whole instead.
            LARGE_INTEGER now{};
            if (map_ && (!GetFileSizeEx(handle, &now) || now.QuadPart != size.QuadPart)) {
                UnmapViewOfFile(map_);
                map_ = nullptr;
            }
        }
        CloseHandle(handle);
    }
    bytes_ = map_ ? std::string_view(static_cast<const char*>(map_), mapped_) : read_whole(file, name, fallback);
}

MappedFile::~MappedFile()
{
    if (map_)
        UnmapViewOfFile(map_);
}

#else

MappedFile::MappedFile(const std::filesystem::path& file, const std::string& name, ByteBuffer& fallback)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw_open_failure(errno, name);
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        const auto size = static_cast<std::size_t>(status.st_size);
        int flags = MAP_PRIVATE;
#if defined(MAP_POPULATE)
        flags |= MAP_POPULATE;  // one fill of the page table instead of a fault per page
#endif
        void* map = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
        if (map != MAP_FAILED) {
            map_ = map;
            mapped_ = size;
            // A file that grew after the mapping is read whole instead.
            char after = 0;
            if (::pread(fd, &after, 1, static_cast<off_t>(size)) != 0) {
                ::munmap(map_, mapped_);
                map_ = nullptr;
            }
        }
    }
    ::close(fd);
    bytes_ = map_ ? std::string_view(static_cast<const char*>(map_), mapped_) : read_whole(file, name, fallback);
}

MappedFile::~MappedFile()
{
    if (map_)
        ::munmap(map_, mapped_);
}

#endif

}  // namespace zarvo
