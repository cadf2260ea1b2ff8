#pragma once
// Logs failures without flooding the error log: a run of identical failures
// (same kind, message and place) is written once. Safe from several threads:
// the adb manager shares one between the device poller and the export.

#include <exception>
#include <mutex>
#include <source_location>
#include <string>

namespace zarvo {

class FailureFilter {
public:
    // Writes the error report of `error` unless it repeats the last failure.
    void report(std::exception_ptr error, std::source_location caught_at = std::source_location::current());
    // A pass went well: the next failure is written whatever it is.
    void clear();

private:
    std::mutex mutex_;
    std::string last_;
};

}  // namespace zarvo
