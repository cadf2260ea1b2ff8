#pragma once
// The system's own failures. Each one records where it was thrown and the call
// stack at that point, so an error report shows where a failure arose and not
// only where it was caught.

#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace zarvo {

class ZarvoError : public std::runtime_error {
public:
    explicit ZarvoError(const std::string& message,
                        std::source_location where = std::source_location::current());

    // A short name for the kind of failure, as error reports show it.
    virtual const char* kind() const noexcept { return "ZarvoError"; }
    const std::source_location& where() const noexcept { return where_; }
    const std::vector<std::string>& call_stack() const noexcept { return call_stack_; }

private:
    std::source_location where_;
    std::vector<std::string> call_stack_;
};

// Access was refused: a file held open by another program, a folder or a
// program file that may not be touched.
class PermissionError : public ZarvoError {
public:
    using ZarvoError::ZarvoError;
    const char* kind() const noexcept override { return "PermissionError"; }
};

// A program file that does not exist when a child is started.
class FileNotFoundError : public ZarvoError {
public:
    using ZarvoError::ZarvoError;
    const char* kind() const noexcept override { return "FileNotFoundError"; }
};

// Any other failure of the operating system (a folder that cannot be made, a
// file that cannot be read).
class OSError : public ZarvoError {
public:
    using ZarvoError::ZarvoError;
    const char* kind() const noexcept override { return "OSError"; }
};

// A child that did not end within its time limit; it was ended.
class TimeoutError : public OSError {
public:
    using OSError::OSError;
    const char* kind() const noexcept override { return "TimeoutError"; }
};

// A child that ran but did not end by itself with an answer: ended by a
// signal, ended for printing too much, or ended because the tool is closing.
class ChildProcessError : public OSError {
public:
    using OSError::OSError;
    const char* kind() const noexcept override { return "ChildProcessError"; }
};

// Text from outside that does not have the expected form.
class ValueError : public ZarvoError {
public:
    using ZarvoError::ZarvoError;
    const char* kind() const noexcept override { return "ValueError"; }
};

// Whether `failure` is of the kind `Kind` (or one derived from it). Only the
// kind is asked; reporting the failure is the caller's.
template <typename Kind>
bool is_kind(const std::exception_ptr& failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const Kind&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Throws the error kind that fits an operating system error code: a
// PermissionError for EACCES/EPERM, a FileNotFoundError for ENOENT, an OSError
// otherwise. The message is `what` followed by the system's own words.
[[noreturn]] void throw_system_error(const std::error_code& code, const std::string& what,
                                     std::source_location where = std::source_location::current());

// The multi-line report of a caught failure: its kind, its message and the
// chain of calls in which it arose (for failures of this system), or in which
// it was caught (for others). `caught_at` names the catcher.
std::string error_report(const std::exception& error,
                         std::source_location caught_at = std::source_location::current());

// Same for the exception in flight, whatever its type; for use in catch (...).
std::string error_report(std::exception_ptr error,
                         std::source_location caught_at = std::source_location::current());

// The data layer never writes the error log itself: a failure it passes over
// (a log it skips) goes, as a finished error report, to the sink the layer
// above sets at start-up. Without a sink the report goes to standard error.
// Both calls are safe from any thread.
using ReportSink = void (*)(const std::string& report);
void set_report_sink(ReportSink sink);
void hand_up_report(const std::string& report);

}  // namespace zarvo
