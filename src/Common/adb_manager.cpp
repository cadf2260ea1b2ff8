#include "Common/adb_manager.h"

#include "Common/adb_commands.h"
#include "Common/adb_devices.h"
#include "Common/child_process.h"
#include "Common/headset_choice.h"
#include "Common/zarvo_helper.h"
#include "Data/utf8.h"

#include <iostream>
#include <optional>
#include <utility>

namespace zarvo {
namespace {

using Status = ZARVO_DEVICE_STATUS;

constexpr const char* device_not_found_text = "Zarvo Device not found，please connect with usb";
constexpr const char* adb_not_found_text = "adb not found, please add adb to environment variables.";
constexpr const char* adb_not_runnable_text =
    "adb is there but cannot be run: the file is not executable. Please make it executable or replace it.";
constexpr const char* adb_not_a_program_text =
    "adb is there but cannot be run: this system cannot start it (a program for another system, or a script "
    "whose interpreter is missing). Please replace it with the platform-tools adb for this computer.";
constexpr const char* apk_not_found_text = "Please install Zarvo_Performance_Tool apk to Zarvo Device.";
constexpr const char* unauthorized_text =
    "The Zarvo VR Device does not allow USB debugging from this computer yet. Put the headset on, choose "
    "\"Allow\" when it asks to allow USB debugging, and tick \"Always allow from this computer\".";
constexpr const char* more_than_one_text =
    "More than one Android device is attached (a phone beside the headset, say), and adb does not know which "
    "one is the Zarvo VR Device. Choose the headset in the Headset list on the Device tab.";

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string without_every(std::string text, const std::string& part)
{
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

std::string shown(const std::vector<std::string>& command)
{
    std::string text;
    for (const auto& argument : command)
        text += (text.empty() ? "" : " ") + argument;
    return text;
}

std::string duration_text(std::chrono::milliseconds limit)
{
    if (limit.count() % 1000 == 0)
        return std::to_string(limit.count() / 1000) + " s";
    return std::to_string(limit.count()) + " ms";
}

// "install" and "pull" move whole files; every other command is a "shell" one.
std::chrono::milliseconds time_limit(const std::vector<std::string>& command, const AdbLimits& limits)
{
    const bool transfer = command.size() > 1 && (command[1] == "install" || command[1] == "pull");
    return transfer ? limits.transfer : limits.shell;
}

// A child that ran but did not end by itself gave no answer, whatever it printed.
[[noreturn]] void throw_unfinished(const std::vector<std::string>& command, const ChildRun& run,
                                   const ChildLimits& limits)
{
    switch (run.end) {
    case ChildRun::End::TimedOut:
        throw TimeoutError(shown(command) + ": did not end within " + duration_text(limits.time_limit) +
                           "; it was ended");
    case ChildRun::End::OutputTooLarge:
        throw ChildProcessError(shown(command) + ": printed more than " + std::to_string(limits.output_cap) +
                                " bytes; it was ended");
    case ChildRun::End::Stopped:
        throw ChildProcessError(shown(command) + ": ended because the tool is closing");
    case ChildRun::End::Signalled:
    case ChildRun::End::Exited:
        break;
    }
    throw ChildProcessError(shown(command) + ": ended by signal " + std::to_string(run.signal) +
                            " before it finished; what it printed is no answer");
}

// How a pull that ran came to its end, for the error log.
std::string ending_text(const ChildRun& run, const AdbLimits& limits)
{
    switch (run.end) {
    case ChildRun::End::Exited:
        return "exit status " + std::to_string(run.exit_status);
    case ChildRun::End::Signalled:
        return "signal " + std::to_string(run.signal);
    case ChildRun::End::TimedOut:
        return "ended past its time limit of " + duration_text(limits.transfer);
    case ChildRun::End::OutputTooLarge:
        return "ended for printing more than " + std::to_string(limits.output_cap) + " bytes";
    case ChildRun::End::Stopped:
        break;
    }
    return "ended because the tool is closing";
}

// The adb program file exists but may not be run; a permission error like
// any other in the error log.
class ProgramNotRunnable : public PermissionError {
public:
    ProgramNotRunnable(const std::string& what, bool may_be_run) : PermissionError(what), may_be_run(may_be_run) {}
    // The file may be run (a regular file with an execute right), yet the
    // system cannot start it.
    bool may_be_run;
};

// A regular file with an execute right for someone.
bool has_execute_right(const std::filesystem::path& file)
{
    std::error_code code;
    const auto status = std::filesystem::status(file, code);
    using std::filesystem::perms;
    return !code && std::filesystem::is_regular_file(status) &&
           (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

// The "cannot be run" notice's words for `failure`.
const char* not_runnable_text(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ProgramNotRunnable& error) {
        return error.may_be_run ? adb_not_a_program_text : adb_not_runnable_text;
    } catch (...) {
        return adb_not_runnable_text;
    }
}

DeliveredTools delivered_tools()
{
    // The executable's directory as the system reports it, not as argv[0]
    // spells it: started through the search path or a link, argv[0] names
    // the wrong place. The working directory matters only on Windows.
    const bool windows = is_windows();
    return locate_delivered_tools(windows, windows ? std::filesystem::current_path() : std::filesystem::path(),
                                  executable_dir());
}

}  // namespace

DeliveredTools locate_delivered_tools(bool windows, const std::filesystem::path& working_dir,
                                      const std::filesystem::path& executable_dir)
{
    if (windows) {
        const auto tools = working_dir / "zarvo_tools";
        const auto adb_file = tools / "adb.exe";
        std::error_code ignored;
        return {std::filesystem::exists(adb_file, ignored) ? path_to_utf8(adb_file) : "adb",
                tools / zarvo_performance_tools_apk};
    }
    return {path_to_utf8(executable_dir / "adb"), executable_dir / zarvo_performance_tools_apk};
}

ADBManager::ADBManager() : ADBManager(delivered_tools()) {}

ADBManager::ADBManager(DeliveredTools tools) : ADBManager(std::move(tools.adb), std::move(tools.apk_path)) {}

ADBManager::ADBManager(std::string adb_program, std::filesystem::path apk_file)
    : adb(std::move(adb_program)),
      apk_path(std::move(apk_file)),
      command_get_run_packages(adb_commands::list_running_activities(adb))
{
}

struct ADBManager::Sequence {
    std::string serial;  // the chosen headset when the sequence began; all its children go there
    bool failed = false;
    bool keep_caller_run = false;
    std::optional<ChildRun> caller_run;
    // The command under way; "" between commands.
    std::string place;
};

std::string ADBManager::execute_cmd_command(const std::vector<std::string>& command)
{
    return run(command, nullptr, headset_choice().serial());
}

std::string ADBManager::execute_binary_command(const std::vector<std::string>& command)
{
    return run_raw(command, nullptr, headset_choice().serial()).output;
}

ChildRun ADBManager::run_raw(const std::vector<std::string>& command, std::optional<ChildRun>* kept,
                             const std::string& serial)
{
    const AdbLimits adb_limits = limits();
    ChildLimits child_limits;
    child_limits.time_limit = time_limit(command, adb_limits);
    child_limits.output_cap = adb_limits.output_cap;
    child_limits.keep_errors = kept != nullptr;
    child_limits.android_serial = serial;
    ChildRun child = run_child(command, child_limits);
    const std::string& program = command.front();
    switch (child.outcome) {
    case ChildRun::Outcome::Finished:
        break;
    case ChildRun::Outcome::ProgramNotFound:
        throw FileNotFoundError("cannot start " + program + ": no such program file (" + child.message + ")");
    case ChildRun::Outcome::NotPermitted:
        if (has_execute_right(path_from_utf8(program)))
            throw ProgramNotRunnable("cannot start " + program + ": this system cannot run the file (" +
                                         child.message + ")",
                                     true);
        throw ProgramNotRunnable("cannot start " + program + ": the file may not be run (" + child.message + ")",
                                 false);
    case ChildRun::Outcome::StartFailed:
        throw OSError("cannot start " + program + ": " + child.message);
    case ChildRun::Outcome::Refused:
        throw ChildProcessError(shown(command) + ": not started, the tool is closing");
    }
    if (kept)
        kept->emplace(child);
    if (child.end != ChildRun::End::Exited)
        throw_unfinished(command, child, child_limits);
    return child;
}

std::string ADBManager::run(const std::vector<std::string>& command, std::optional<ChildRun>* kept,
                            const std::string& serial)
{
    const ChildRun child = run_raw(command, kept, serial);
    std::string text;
    try {
        text = child_output_text(child.output);
    } catch (const ValueError& error) {
        throw ValueError(shown(command) + ": " + error.what());
    }
    // This command went well: a run of its failures has ended.
    failures_.clear(shown(command));
    return text;
}

std::string ADBManager::step(const std::vector<std::string>& command, Sequence& sequence,
                             std::optional<ChildRun>* kept)
{
    sequence.place = shown(command);
    std::string result = run(command, kept, sequence.serial);
    sequence.place.clear();
    return result;
}

void ADBManager::get_device_status()
{
    read_identity(headset_choice().serial());
}

bool ADBManager::read_identity(const std::string& serial)
{
    if (!isconnected)
        return true;
    Sequence steps;
    steps.serial = serial;
    try {
        ZarvoDevice& device = get_device();
        device.device_name.set(step(adb_commands::get_model(adb), steps));
        device.device_serial_number.set(step(adb_commands::get_serial_number(adb), steps));
        device.device_system_version.set(step(adb_commands::get_system_version(adb), steps));
        step(adb_commands::record_csv_on(adb), steps);
        return true;
    } catch (...) {
        report(std::current_exception(), steps.place);
        return false;
    }
}

void ADBManager::set_device_status(ZARVO_DEVICE_STATUS status)
{
    auto& current = get_device().device_connect_status;
    if (status == Status::Connected) {
        // Disconnected becomes Connected; Connected stays as it is.
        current = Status::Connected;
        return;
    }
    // The first loss in a run was already told by the check sequence.
    if (!is_show_not_found_device || current.load() != Status::Connected) {
        current = Status::Disconnected;
        return;
    }
    // Of two threads that see the same loss, one tells it; the record says
    // Connected until its notice is closed.
    if (telling_loss_.exchange(true))
        return;
    if (current.load() == Status::Connected) {
        set_log_text(_(device_not_found_text));
        delete_csv_files();
        show_notice("ADB", _(device_not_found_text));
        current = Status::Disconnected;
    }
    telling_loss_ = false;
}

std::string ADBManager::check_and_run(const std::vector<std::string>& command, Sequence& sequence)
{
    const std::string& serial = sequence.serial;
    std::optional<ChildRun> listing;
    const std::string packages = step(adb_commands::list_packages(adb), sequence, &listing);
    if (!contains(packages, adb_commands::home_package)) {
        isconnected = false;
        if (tell_refusal(*listing, serial)) {
            // No loss to tell: the headset waits for the user, or for its Wi-Fi.
            get_device().device_connect_status = Status::Disconnected;
            return {};
        }
        set_device_status(Status::Disconnected);
        if (!is_show_not_found_device.exchange(true)) {
            // Whatever answered, as it answered: an empty list is recorded too.
            set_log_text(packages);
            set_log_text(_(device_not_found_text));
            show_notice("ADB", _(device_not_found_text));
        }
        return {};
    }

    isconnected = true;
    told_refusal_ = AdbRefusal::none;
    headset_choice().mark_reached(serial);
    if (!read_identity(serial))
        sequence.failed = true;

    // The service's own package name contains the companion app's name.
    if (!contains(without_every(packages, adb_commands::service_package), adb_commands::companion_package)) {
        std::error_code ignored;
        if (std::filesystem::exists(apk_path, ignored)) {
            step(adb_commands::install(adb, path_to_utf8(apk_path)), sequence);
        } else if (!is_show_not_found_apk.exchange(true)) {
            set_log_text(_(apk_not_found_text));
            show_notice("APK", _(apk_not_found_text));
        }
    }

    if (!contains(step(adb_commands::list_metrics_services(adb), sequence), adb_commands::service_class))
        step(adb_commands::start_metrics_service(adb), sequence);

    set_device_status(Status::Connected);
    return step(command, sequence, sequence.keep_caller_run ? &sequence.caller_run : nullptr);
}

bool ADBManager::tell_refusal(const ChildRun& listing, const std::string& serial)
{
    const AdbRefusal refusal = adb_refusal(listing.error_output);
    if (refusal == AdbRefusal::not_found || refusal == AdbRefusal::offline) {
        // A chosen Wi-Fi headset out of range is being connected again (the
        // Device tab says so): no headset-not-found notice for it.
        headset_choice().mark_lost(serial);
        if (headset_choice().to_reconnect() == serial) {
            told_refusal_ = AdbRefusal::none;
            return true;
        }
    }
    const char* text = refusal == AdbRefusal::unauthorized    ? unauthorized_text
                       : refusal == AdbRefusal::more_than_one ? more_than_one_text
                                                              : nullptr;
    if (!text) {
        told_refusal_ = AdbRefusal::none;
        return false;
    }
    // Attached, yet waiting for the user (to allow it, or to say which
    // device is the headset): say so instead of saying that no headset is
    // there, once for a run of such answers.
    if (told_refusal_.exchange(refusal) != refusal) {
        if (refusal == AdbRefusal::more_than_one)
            set_log_text("adb cannot tell which device is the Zarvo VR Device: " +
                         child_output_for_log(listing.error_output));
        set_log_text(_(text));
        show_notice("ADB", _(text));
    }
    return true;
}

void ADBManager::report(std::exception_ptr failure, std::string_view place, std::source_location caught_at)
{
    // A child cut off because the tool is ending is no failure of the link.
    if (!child_processes_ending())
        failures_.report(failure, place, caught_at);
}

void ADBManager::handle_failure(std::exception_ptr failure, const std::string& place) noexcept
{
    try {
        if (is_kind<FileNotFoundError>(failure)) {
            set_device_status(Status::Disconnected);
            if (!is_show_not_found_adb.exchange(true)) {
                set_log_text(_(adb_not_found_text));
                show_notice("ADB", _(adb_not_found_text));
            }
        } else if (is_kind<ProgramNotRunnable>(failure) && !is_show_adb_not_runnable_.exchange(true)) {
            // Not "adb not found": the user must be told where the fault lies.
            const char* text = not_runnable_text(failure);
            set_log_text(_(text));
            show_notice("ADB", _(text));
        }
        report(failure, place);
    } catch (...) {
        // Telling about the failure failed too (a notice that could not be
        // shown): the log is the last resort, for both failures.
        try {
            set_log_text(error_report(failure));
            set_log_text(error_report(std::current_exception()));
        } catch (const std::exception& last) {
            std::cerr << "zarvo_performance_tool: a failure could not be logged: " << last.what() << '\n';
        }
    }
}

std::string ADBManager::execute_command(const std::vector<std::string>& command)
{
    Sequence sequence;
    sequence.serial = headset_choice().serial();
    return execute_checked(command, sequence);
}

std::string ADBManager::execute_checked(const std::vector<std::string>& command, Sequence& sequence)
{
    std::string result;
    try {
        result = check_and_run(command, sequence);
    } catch (...) {
        sequence.failed = true;
        handle_failure(std::current_exception(), sequence.place);
        result = "FileNotFoundError";
    }
    // Each command that went well has ended its own run of failures; a
    // sequence without any also ends the run of failures between commands.
    if (!sequence.failed)
        failures_.clear();
    return result;
}

void ADBManager::get_csv(const std::filesystem::path& path)
{
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored))
        create_directory_one_level(path);
    execute_command(adb_commands::pull_performance_logs(adb, path_to_utf8(path)));
}

PullOutcome ADBManager::export_csv(const std::filesystem::path& save_path)
{
    Sequence sequence;
    sequence.serial = headset_choice().serial();
    sequence.keep_caller_run = true;
    execute_checked(adb_commands::pull_performance_logs(adb, path_to_utf8(save_path)), sequence);
    PullOutcome outcome;
    if (const auto& pull = sequence.caller_run) {
        outcome.succeeded = pull->end == ChildRun::End::Exited && pull->exit_status == 0;
        const std::string said = child_output_for_log(pull->output);
        const std::string complained = child_output_for_log(pull->error_output);
        outcome.adb_output = said + (said.empty() || complained.empty() ? "" : "\n") + complained;
        outcome.ending = ending_text(*pull, limits());
    }
    return outcome;
}

std::string ADBManager::get_package_names()
{
    if (!isconnected)
        return {};
    return execute_command(command_get_run_packages);
}

}  // namespace zarvo
