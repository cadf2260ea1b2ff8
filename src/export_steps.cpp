#include "export_steps.h"

#include "Common/adb_manager.h"
#include "Common/error_log.h"
#include "Common/messages.h"
#include "Common/notice.h"
#include "Common/paths.h"
#include "Common/zarvo_helper.h"
#include "Data/errors.h"
#include "Data/utf8.h"
#include "export_folder.h"
#include "marker_keeper.h"

#include <filesystem>
#include <initializer_list>
#include <system_error>

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* export_failed_text =
    "The export failed: the performance logs could not be copied from the Zarvo VR Device. The earlier export "
    "was kept. Check the USB connection and try again.";
// "%1" is the failure's own words (what failed and where), "%2" a folder.
constexpr const char* export_failed_kept_text = "The export failed: %1. The earlier export was kept.";
constexpr const char* export_failed_aside_text =
    "The export failed: %1. The earlier export is kept in %2 and is put back at the next export or start of "
    "the tool.";
constexpr const char* export_no_space_text =
    "The export failed: there is no space left on the drive of the export folder %1. The earlier export was "
    "kept. Free some space on that drive, then export again.";
constexpr const char* export_locked_text =
    "Another export into %1 is running. Nothing was changed. Wait until it has ended, then export again.";
constexpr const char* export_lock_blocked_text =
    "The export failed: the lock %1 that keeps two exports from writing into one folder cannot be taken: a "
    "folder, or a file that may not be changed, is in its place. Remove it (or make it writable), then export "
    "again. Nothing was changed.";

// The lead line of a failed pull's error record, then adb's own words.
std::string failed_pull_report(const fs::path& folder, const PullOutcome& pull, bool earlier_back)
{
    std::string text = "Export CSV: the pull of /sdcard/Performance into " + path_to_utf8(folder);
    text += pull.ending.empty() ? " did not run, as the check of the headset before it failed"
                                : " failed (adb: " + pull.ending + ")";
    text += earlier_back ? "; the earlier export was kept" : "; the earlier export is still set aside";
    if (!pull.adb_output.empty())
        text += ". adb said:\n" + pull.adb_output;
    return text;
}

ExportOutcome told(std::string notice, bool open_folder)
{
    return {std::move(notice), nullptr, open_folder};
}

// The failure's own words (what failed and where) in the notice; where the
// earlier export is depends on whether it went back into place.
std::string failure_notice(const std::exception_ptr& failure, const KeptExport* kept, bool earlier_back)
{
    std::string what;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
        what = "an unknown failure";
    }
    if (earlier_back || !kept)
        return filled_in(_(export_failed_kept_text), {what});
    return filled_in(_(export_failed_aside_text), {what, path_to_utf8(kept->aside_dir())});
}

// Puts the earlier export back; false (and the failure logged) when it
// stays aside for the next export or start.
bool put_back(const KeptExport& kept)
{
    try {
        kept.settle();
        return true;
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
        return false;
    }
}

// A pull that ran out of room: adb's words for ENOSPC, or a drive left with
// nothing free while the pull's files are still on it.
bool ran_out_of_space(const fs::path& folder, const PullOutcome& pull)
{
    static const std::string enospc = std::make_error_code(std::errc::no_space_on_device).message();
    for (const std::string& words : {enospc, std::string("No space left on device"),
                                     std::string("not enough space on the disk")})
        if (pull.adb_output.find(words) != std::string::npos)
            return true;
    std::error_code code;
    const fs::space_info space = fs::space(folder, code);
    return !code && space.available == 0;
}

// The pull failed: the earlier export goes back first, which also frees the
// room that the pull's files took, and only then is the failure logged, so
// that a full drive still gets the record.
ExportOutcome after_failed_pull(const KeptExport& kept, const PullOutcome& pull)
{
    const bool no_space = ran_out_of_space(kept.export_dir(), pull);
    const bool back = put_back(kept);
    set_log_text(failed_pull_report(kept.export_dir(), pull, back));
    if (!back)
        return told(filled_in(_(export_failed_aside_text),
                              {no_space ? "no space left on the drive of " + path_to_utf8(kept.export_dir())
                                        : "the performance logs could not be copied from the Zarvo VR Device",
                               path_to_utf8(kept.aside_dir())}),
                    true);
    if (no_space)
        return told(filled_in(_(export_no_space_text), {path_to_utf8(kept.export_dir())}), true);
    return told(_(export_failed_text), true);
}

}  // namespace

ExportOutcome run_export_steps(ADBManager& adb)
{
    if (get_device().device_connect_status != ZARVO_DEVICE_STATUS::Connected)
        return told({}, true);
    const fs::path export_dir = get_export_dir();
    // Another export into the same folder (another copy of the tool) would
    // take this one's kept files for its own: nothing is touched meanwhile.
    const ExportFolderLock lock(export_dir);
    if (lock.busy()) {
        set_log_text("Export CSV: another export holds " + path_to_utf8(lock.path()) + "; nothing was changed");
        return told(filled_in(_(export_locked_text), {path_to_utf8(export_dir)}), false);
    }
    if (lock.blocked()) {
        set_log_text("Export CSV: cannot lock the export folder " + path_to_utf8(export_dir) + ": " +
                     path_to_utf8(lock.path()) + ": " + lock.blocked_reason() + "; nothing was changed");
        return told(filled_in(_(export_lock_blocked_text), {path_to_utf8(lock.path())}), false);
    }
    const KeptExport kept(export_dir);
    try {
        kept.set_aside();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const bool back = put_back(kept);
        if (is_kind<PermissionError>(failure) && back)
            std::rethrow_exception(failure);  // the "File" notice: a file held open
        set_log_text(error_report(failure));
        return told(failure_notice(failure, &kept, back), false);
    }
    const PullOutcome pull = adb.export_csv(kept.export_dir());
    if (!pull.succeeded)
        return after_failed_pull(kept, pull);
    try {
        kept.keep_pulled();
        // Each exported log takes its markers along.
        copy_markers_beside_logs(kept.export_dir());
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        set_log_text(error_report(failure));
        // Once marked as succeeded the new export stands, and the next export
        // or start removes what is left of the earlier one.
        if (!kept.pull_succeeded())
            return told(failure_notice(failure, &kept, put_back(kept)), true);
    }
    ExportOutcome done = told({}, true);
    done.exported = true;
    return done;
}

ExportOutcome failed_export(const std::exception_ptr& failure)
{
    // A file held open gets the "File" notice, any other failure its own words.
    if (is_kind<PermissionError>(failure))
        return {{}, failure, false};
    set_log_text(error_report(failure));
    return told(failure_notice(failure, nullptr, true), false);
}

void tell_export_outcome(const ExportOutcome& outcome)
{
    if (outcome.file_failure)
        report_file_failure(outcome.file_failure);
    else if (!outcome.notice.empty())
        show_notice(export_title, outcome.notice);
}

}  // namespace zarvo
