#pragma once
// The only link to the headset: every exchange runs adb as a child process,
// behind a check sequence that keeps the headset ready for measuring.

#include "Common/adb_devices.h"
#include "Common/child_process.h"
#include "Common/failure_filter.h"
#include "Common/shared_value.h"
#include "Common/zarvo_device.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

struct ChildRun;

// Where the program finds adb and the companion app's package file.
struct DeliveredTools {
    std::string adb;  // a full path, or the bare name "adb" for the search path
    std::filesystem::path apk_path;
};

// On Windows "zarvo_tools" under the working directory (adb from the search
// path when "adb.exe" is not there); elsewhere the executable's directory.
DeliveredTools locate_delivered_tools(bool windows, const std::filesystem::path& working_dir,
                                      const std::filesystem::path& executable_dir);

// How long an adb child may run, by kind of command, and how much it may
// print. A child past one is ended, and its call fails.
struct AdbLimits {
    std::chrono::milliseconds shell = default_time_limit;
    std::chrono::milliseconds transfer = std::chrono::minutes(10);  // "install" and "pull"
    std::size_t output_cap = default_output_cap;                    // bytes
};

// What became of an export's pull.
struct PullOutcome {
    bool succeeded = false;  // the check sequence reached the pull and adb ended by itself with exit status 0
    std::string adb_output;  // adb's own words (standard output, then standard error) when the pull ran
    // How the pull ended, in words for the error log ("exit status 1", "signal 9",
    // "ended because the tool is closing", ...); empty when it never ran.
    std::string ending;
};

class ADBManager {
public:
    // Locates adb and the package file by the platform's rules; runs nothing.
    ADBManager();
    ADBManager(std::string adb, std::filesystem::path apk_path);
    ADBManager(const ADBManager&) = delete;
    ADBManager& operator=(const ADBManager&) = delete;

    // Pulls the headset's performance logs into `path` (created one level deep
    // when missing; a failure to create it is passed on), where they land as
    // the sub-folder "Performance". The pull's result is not looked at.
    void get_csv(const std::filesystem::path& path);
    // Same into an existing folder, for the export, which needs to know
    // whether the pull succeeded and what adb said.
    PullOutcome export_csv(const std::filesystem::path& save_path);
    // The headset's running-activities lines; "" without a child while the
    // last check found no headset.
    std::string get_package_names();

    // Moves the device record's status; the loss of a connected headset after
    // the first one also logs, removes the log store and raises a notice.
    void set_device_status(ZARVO_DEVICE_STATUS status);
    // Reads the headset's identity into the device record; failures are logged.
    void get_device_status();

    // Runs one child and returns its trimmed standard output. Throws
    // FileNotFoundError, PermissionError, OSError, ValueError (not UTF-8),
    // TimeoutError (past its time limit) or ChildProcessError (ended by a
    // signal, too much output, or the tool is closing).
    std::string execute_cmd_command(const std::vector<std::string>& command);
    // Runs one child on the chosen headset, outside the check sequence, and
    // returns its standard output byte for byte (a picture, say). Throws as
    // execute_cmd_command does, but for text that is not UTF-8.
    std::string execute_binary_command(const std::vector<std::string>& command);
    // The check sequence, then `command`: its output, "" when no headset is
    // attached, "FileNotFoundError" after any failure. Never throws.
    std::string execute_command(const std::vector<std::string>& command);

    // Tests shorten the limits; the defaults serve the program.
    void set_limits(const AdbLimits& limits) { limits_.set(limits); }
    AdbLimits limits() const { return limits_.get(); }

    std::atomic<bool> isconnected{false};
    std::atomic<bool> is_show_not_found_device{false};
    std::atomic<bool> is_show_not_found_adb{false};
    std::atomic<bool> is_show_not_found_apk{false};
    const std::string adb;
    const std::filesystem::path apk_path;
    const std::vector<std::string> command_get_run_packages;

private:
    // One check sequence: whether anything failed in it, and the caller's
    // command's own run when the caller asked to keep it.
    struct Sequence;

    explicit ADBManager(DeliveredTools tools);
    // execute_cmd_command; with `kept`, standard error is kept too and the
    // run is stored there before its outcome is judged.
    std::string run(const std::vector<std::string>& command, std::optional<ChildRun>* kept = nullptr,
                    const std::string& serial = {});
    // The same up to the child's end, its output left as bytes.
    ChildRun run_raw(const std::vector<std::string>& command, std::optional<ChildRun>* kept,
                     const std::string& serial);
    std::string execute_checked(const std::vector<std::string>& command, Sequence& sequence);
    std::string check_and_run(const std::vector<std::string>& command, Sequence& sequence);
    // One command of a check sequence, which then names the place of a failure.
    std::string step(const std::vector<std::string>& command, Sequence& sequence,
                     std::optional<ChildRun>* kept = nullptr);
    bool read_identity(const std::string& serial);
    // A package list without the home package: adb's complaint says whether
    // the headset waits to be allowed, adb cannot tell which of several
    // devices is meant, or a chosen Wi-Fi one went away. True
    // when that was told (or is being mended), instead of headset-not-found.
    bool tell_refusal(const ChildRun& listing, const std::string& serial);
    void handle_failure(std::exception_ptr failure, const std::string& place) noexcept;
    // `place` is the command the failure arose in ("" for none): a run of
    // failures there is written once, whatever goes well elsewhere.
    void report(std::exception_ptr failure, std::string_view place,
                std::source_location caught_at = std::source_location::current());

    SharedValue<AdbLimits> limits_{AdbLimits{}};
    // A run of identical failures is written to the error log once; the
    // poller and the export share it.
    FailureFilter failures_;
    // The notice that adb is there but may not be run has been raised.
    std::atomic<bool> is_show_adb_not_runnable_{false};
    // Set while one thread tells the loss of the headset, so that a second
    // thread that sees the same loss leaves it to the first.
    std::atomic<bool> telling_loss_{false};
    // The refusal whose notice was shown for the current run of such answers
    // (the headset waits to be allowed, or adb has more than one device to
    // choose from); none once adb answers otherwise.
    std::atomic<AdbRefusal> told_refusal_{AdbRefusal::none};
};

}  // namespace zarvo
