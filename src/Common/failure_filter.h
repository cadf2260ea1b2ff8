#pragma once
// Logs failures without flooding the error log: a run of identical failures
// (same kind, message and place) is written once. Runs are kept per place, so
// that a command that keeps failing is written once even while another one
// goes well in between. Safe from several threads: the adb manager shares one
// between the device poller and the export.

#include <exception>
#include <map>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>

namespace zarvo {

class FailureFilter {
public:
    // Writes the error report of `error` unless it repeats the last failure
    // at `place` (any text that names where it arose: a command, a step).
    void report(std::exception_ptr error, std::string_view place = {},
                std::source_location caught_at = std::source_location::current());
    // `place` went well: its next failure is written whatever it is. Runs at
    // other places go on.
    void clear(std::string_view place = {});

private:
    std::mutex mutex_;
    // Place -> the failure last written there; a place leaves once it goes well.
    std::map<std::string, std::string, std::less<>> last_;
};

}  // namespace zarvo
