// The C library names its thread-safe local time and its wide-path fopen
// differently on Windows: the two #ifdefs of this unit.

#include "Common/error_log.h"

#include "Common/platform.h"
#include "Data/errors.h"
#include "Data/utf8.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>

namespace zarvo {
namespace {

// Shared by open_error_log and write_record; the mutex keeps a replaced file from being closed
// during a write, and file stays null until a log is opened.
struct ErrorLog {
    std::mutex mutex;
    std::FILE* file = nullptr;
};

ErrorLog& error_log()
{
    // A function-local static, built on first use with thread-safe initialisation.
    static ErrorLog log;
    return log;
}

std::tm local_time(std::time_t when)
{
    std::tm parts{};
#if defined(_WIN32)
    // The reentrant forms fill the caller's struct instead of a buffer shared between threads.
    localtime_s(&parts, &when);
#else
    localtime_r(&when, &parts);
#endif
    return parts;
}

// "%a, %d %b %Y %H:%M:%S" with English names whatever the user's locale.
std::string record_stamp(const std::tm& t)
{
    // The `% 7` and `% 12` keep the indexes inside these tables.
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d", days[t.tm_wday % 7], t.tm_mday,
                  months[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string message_stamp(const std::tm& t)
{
    char text[64];
    // tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// The file is written in binary; each line feed becomes the platform's line end.
std::string with_line_ends(const std::string& text)
{
    const std::string line_end = platform_line_end();
    std::string out;
    // Sixteen spare bytes cover a few expanded line feeds; more only cost a reallocation.
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\n')
            out += line_end;
        else
            out += c;
    }
    return out;
}

void write_record(int line, const std::string& message)
{
    // The record is built and stamped before the lock is taken, so two threads may write their
    // records out of timestamp order.
    const std::string record =
        with_line_ends(record_stamp(local_time(std::time(nullptr))) + " [line:" + std::to_string(line) +
                       "] ERROR " + message + "\n");
    ErrorLog& log = error_log();
    const std::scoped_lock guard(log.mutex);
    // With no file open, a short write or a failed flush, only the message goes to standard error;
    // flushing each record puts it in the file at once.
    if (!log.file || std::fwrite(record.data(), 1, record.size(), log.file) != record.size() ||
        std::fflush(log.file) != 0) {
        std::cerr << "zarvo_performance_tool: could not write to the error log: " << message << '\n';
    }
}

}  // namespace

void open_error_log(const std::filesystem::path& file)
{
#if defined(_WIN32)
    std::FILE* opened = _wfopen(file.c_str(), L"ab");
#else
    std::FILE* opened = std::fopen(file.c_str(), "ab");
#endif
    // The new file is opened before the lock, so a failure leaves any earlier log in place.
    if (!opened)
        throw_system_error(std::error_code(errno, std::generic_category()),
                           "cannot open the error log " + path_to_utf8(file));
    ErrorLog& log = error_log();
    const std::scoped_lock guard(log.mutex);
    if (log.file)
        std::fclose(log.file);
    log.file = opened;
}

void set_log_text(const std::string& log_temp)
{
    const std::string message = message_stamp(local_time(std::time(nullptr))) + ":" + log_temp;
    // __LINE__ names this line, so every record carries the same line number.
    write_record(__LINE__, message);  // the one statement that writes records
}

}  // namespace zarvo
