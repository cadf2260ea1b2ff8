#pragma once
// Reading a whole performance log piece by piece, for a file that may be
// anything the user picked: only a regular file is opened, the rows are
// parsed as the bytes arrive, exactly as a whole read parses them, and the
// read stops at the first row that breaks the format. Memory holds the
// samples and about one piece of bytes, whatever the size of the file.

#include "Data/errors.h"
#include "Data/zarvo_data.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <source_location>
#include <string>
#include <vector>

namespace zarvo {

// Something other than a regular file: a folder, a FIFO, a device.
class NotRegularFileError : public OSError {
public:
    using OSError::OSError;
    const char* kind() const noexcept override { return "NotRegularFileError"; }
};

// A row (the header too) that runs on far past any row of a performance log
// without a line break: the file is no log, and is not held in memory.
class LogLineTooLongError : public ValueError {
public:
    LogLineTooLongError(std::size_t line, const std::string& message,
                        std::source_location where = std::source_location::current());
    const char* kind() const noexcept override { return "LogLineTooLongError"; }
    std::size_t line() const noexcept { return line_; }

private:
    std::size_t line_;
};

// The reader's caller asked it to stop.
class ReadCancelled : public ZarvoError {
public:
    using ZarvoError::ZarvoError;
    const char* kind() const noexcept override { return "ReadCancelled"; }
};

// Told after the file is opened and after each piece: the bytes read so far
// and the file's size when it was opened. False stops the read.
using ReadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

struct LogStreamLimits {
    std::size_t piece = std::size_t{1} << 20;           // bytes read at a time
    std::size_t longest_row = std::size_t{16} << 20;    // bytes of a row without a line break
};

// The samples of the performance log `file`, oldest first: the same as
// read_log_file gives. Throws NotRegularFileError before anything is opened
// (and without waiting on a FIFO), LogFormatError at the first row that breaks
// the format, LogLineTooLongError, ReadCancelled when `progress` says stop,
// and the fitting ZarvoError when the file cannot be opened or read.
std::vector<ZarvoData> stream_log_file(const std::filesystem::path& file, const ReadProgress& progress = {},
                                       const LogStreamLimits& limits = {});

}  // namespace zarvo
