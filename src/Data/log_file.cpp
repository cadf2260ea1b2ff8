#include "Data/log_file.h"

#include "Data/errors.h"
#include "Data/large_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace zarvo {
namespace {

// The system's error code of a failed stream, EIO when it gave none.
[[noreturn]] void throw_read_failure(int code, const std::string& file)
{
    throw_system_error(std::error_code(code != 0 ? code : EIO, std::generic_category()),
                       "cannot read the performance log " + file + " to its end");
}

}  // namespace

void ByteBuffer::reserve(std::size_t capacity)
{
    if (capacity <= capacity_)
        return;
    std::unique_ptr<char[]> grown(new char[capacity]);
    advise_large_buffer(grown.get(), capacity);
    if (size_ > 0)
        std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
}

void ByteBuffer::resize(std::size_t size)
{
    if (size > capacity_)
        reserve(std::max(size, capacity_ + capacity_ / 2));
    size_ = size;
}

void read_to_end(std::istream& in, ByteBuffer& out, std::size_t expected, const std::string& file)
{
    // Room for a little more than expected, so that the first read already
    // meets the end of a file that is as long as it was said to be; a log
    // that grows finds room for a while before its bytes move.
    constexpr std::size_t step = 64 * 1024;
    if (const std::size_t needed = out.size() + expected + 1; needed > out.capacity())
        out.reserve(needed + needed / 8 + step);
    errno = 0;
    for (;;) {
        if (out.capacity() - out.size() < step)
            out.reserve(out.capacity() + std::max(step, out.capacity() / 2));
        const std::size_t room = out.capacity() - out.size();
        const std::size_t old_size = out.size();
        in.read(out.data() + old_size, static_cast<std::streamsize>(room));
        const auto got = static_cast<std::size_t>(in.gcount());
        out.resize(old_size + got);
        // A stream whose buffer failed to read is bad; at the end it is only
        // at its end.
        if (in.bad())
            throw_read_failure(errno, file);
        if (got < room)
            return;
    }
}

bool next_bytes_equal(std::istream& in, std::string_view expected, std::vector<char>& scratch,
                      const std::string& file)
{
    constexpr std::size_t chunk = 256 * 1024;
    scratch.resize(chunk);
    errno = 0;
    for (std::size_t at = 0; at < expected.size();) {
        const std::size_t want = std::min(chunk, expected.size() - at);
        in.read(scratch.data(), static_cast<std::streamsize>(want));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (in.bad())
            throw_read_failure(errno, file);
        if (got < want || std::memcmp(scratch.data(), expected.data() + at, want) != 0)
            return false;
        at += want;
    }
    return true;
}

}  // namespace zarvo
