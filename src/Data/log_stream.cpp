#include "Data/log_stream.h"

#include "Data/large_memory.h"
#include "Data/log_parser.h"
#include "Data/utf8.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

// The one platform choice of this unit: how a file is opened without waiting
// on it. POSIX opens non-blocking, so that a FIFO put in the file's place
// after the check cannot hold the open; Windows has no such files.
#if defined(_WIN32)
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zarvo {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void throw_not_regular(const std::string& name)
{
    throw NotRegularFileError(name + " is not a regular file (a folder, a FIFO or a device); it is not read");
}

// A regular file open for reading, read to its end a piece at a time.
class RegularFile {
public:
    RegularFile(const fs::path& file, const std::string& name) : name_(name)
    {
        std::error_code code;
        const fs::file_status status = fs::status(file, code);
        if (code)
            throw_system_error(code, "cannot open " + name);
        if (!fs::is_regular_file(status))
            throw_not_regular(name);
#if defined(_WIN32)
        errno = 0;
        in_.open(file, std::ios::binary);
        if (!in_)
            throw_system_error(std::error_code(errno != 0 ? errno : EIO, std::generic_category()),
                               "cannot open " + name);
        size_ = fs::file_size(file, code);
        if (code)
            size_ = 0;
#else
        fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            throw_system_error(std::error_code(errno, std::generic_category()), "cannot open " + name);
        struct stat opened {};
        if (::fstat(fd_, &opened) != 0) {
            const int error = errno;
            ::close(fd_);
            throw_system_error(std::error_code(error, std::generic_category()), "cannot open " + name);
        }
        if (!S_ISREG(opened.st_mode)) {
            ::close(fd_);
            throw_not_regular(name);
        }
        size_ = static_cast<std::uint64_t>(opened.st_size);
#endif
    }

    ~RegularFile()
    {
#if !defined(_WIN32)
        ::close(fd_);
#endif
    }

    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    std::uint64_t size() const { return size_; }

    // Fills `into` as far as the file goes; fewer bytes only at its end.
    std::size_t read(char* into, std::size_t room)
    {
        std::size_t got = 0;
#if defined(_WIN32)
        errno = 0;
        in_.read(into, static_cast<std::streamsize>(room));
        got = static_cast<std::size_t>(in_.gcount());
        if (in_.bad())
            fail(errno != 0 ? errno : EIO);
#else
        while (got < room) {
            const ssize_t n = ::read(fd_, into + got, room - got);
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno);
            }
            got += static_cast<std::size_t>(n);
        }
#endif
        return got;
    }

private:
    [[noreturn]] void fail(int error) const
    {
        throw_system_error(std::error_code(error, std::generic_category()),
                           "cannot read the performance log " + name_ + " to its end");
    }

    std::string name_;
    std::uint64_t size_ = 0;
#if defined(_WIN32)
    std::ifstream in_;
#else
    int fd_ = -1;
#endif
};

// Room for the samples of the whole file, judged by the rows read so far, so
// that the list does not hold two copies of itself while it grows.
void make_room(std::vector<ZarvoData>& samples, std::uint64_t parsed_bytes, std::uint64_t total)
{
    if (samples.size() < 64 || parsed_bytes == 0 || total <= parsed_bytes)
        return;
    const double rows = static_cast<double>(samples.size()) * static_cast<double>(total) /
                        static_cast<double>(parsed_bytes);
    const auto wanted = static_cast<std::size_t>(rows * 1.02) + 64;
    if (wanted <= samples.capacity() || wanted > samples.max_size())
        return;
    samples.reserve(wanted);
    advise_large_buffer(samples.data() + samples.size(), (samples.capacity() - samples.size()) * sizeof(ZarvoData));
}

}  // namespace

LogLineTooLongError::LogLineTooLongError(std::size_t line, const std::string& message, std::source_location where)
    : ValueError(message, where), line_(line)
{
}

std::vector<ZarvoData> stream_log_file(const fs::path& file, const ReadProgress& progress,
                                       const LogStreamLimits& limits)
{
    const std::string name = path_to_utf8(file);
    RegularFile in(file, name);
    const std::uint64_t total = in.size();
    const auto go_on = [&](std::uint64_t done) {
        if (progress && !progress(done, total))
            throw ReadCancelled("the read of " + name + " was cancelled");
    };
    go_on(0);

    std::vector<ZarvoData> samples;
    std::string converted;
    // The bytes from the start of the row being read on; place.offset is in them.
    std::string held;
    LogPlace place;
    std::uint64_t done = 0;
    std::uint64_t dropped = 0;  // bytes before held
    bool room_made = false;
    for (bool at_end = false; !at_end;) {
        const std::size_t old_size = held.size();
        held.resize(old_size + limits.piece);
        const std::size_t got = in.read(held.data() + old_size, limits.piece);
        held.resize(old_size + got);
        done += got;
        at_end = got == 0;
        // Until the end only whole lines are parsed: a row cut between two
        // pieces could read as a wrong one.
        // A line feed before the new bytes was there at the last parse, which
        // went as far as it could; only one among them lets it go further.
        std::size_t cut = held.size();
        if (!at_end) {
            const std::size_t feed = std::string_view(held).substr(old_size).find_last_of('\n');
            cut = feed == std::string::npos ? place.offset : std::max(place.offset, old_size + feed + 1);
        }
        if (cut > place.offset)
            place = parse_log_bytes_from(std::string_view(held).substr(0, cut), name, place, samples, converted,
                                         RowReading::quick_first,
                                         at_end ? TextEnd::end_of_file : TextEnd::more_follows);
        if (!room_made && samples.size() >= 64) {
            make_room(samples, dropped + place.offset, total);
            room_made = true;
        }
        if (held.size() - place.offset > limits.longest_row) {
            // A double quote never closed makes one row of many lines: a
            // read to here as if it were the end names the quote instead.
            parse_log_bytes_from(held, name, place, samples, converted);
            throw LogLineTooLongError(place.line, name + ", line " + std::to_string(place.line) + ": more than " +
                                                      std::to_string(limits.longest_row) +
                                                      " bytes without a line break; not a performance log");
        }
        held.erase(0, place.offset);
        dropped += place.offset;
        place.offset = 0;
        go_on(done);
    }
    return samples;
}

}  // namespace zarvo
