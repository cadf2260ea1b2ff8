// Refresh (discarding the local copies of the logs) and export (copying the
// headset's logs into the user's folder).

#include "zarvo_graph_window.h"

#include "Common/child_process.h"
#include "Common/error_log.h"
#include "Common/file_manager.h"
#include "Common/notice.h"
#include "Common/paths.h"
#include "Common/ui_thread.h"
#include "Common/zarvo_helper.h"
#include "Data/errors.h"
#include "Data/utf8.h"
#include "export_folder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* export_title = "Export CSV";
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

// How long a closed window waits for the export's steps to put the earlier
// export back. They only rename files by then; should they hang all the
// same, the next start puts it back.
constexpr auto restore_wait = std::chrono::seconds(5);

// The box shown while an export runs. The user cannot dismiss it: Esc, its
// title-bar button and any close request leave it up until the export ends.
class BusyBox : public QProgressDialog {
public:
    explicit BusyBox(QWidget* window)
        : QProgressDialog("Exporting the performance logs...", QString(), 0, 0, window,
                          Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setWindowTitle(export_title);
        setCancelButton(nullptr);
        setAutoClose(false);
        setAutoReset(false);
        setMinimumDuration(0);
    }

    void finish()
    {
        finished_ = true;
        close();
    }

    // Esc comes here.
    void reject() override
    {
        if (finished_)
            QProgressDialog::reject();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (finished_)
            QProgressDialog::closeEvent(event);
        else
            event->ignore();
    }

private:
    bool finished_ = false;
};

// Keeps the window from taking input while an export runs, as a modal box
// would. A modal box would also keep the window's close control from
// working; closing the window must end the tool even mid-export, so closes
// pass, and a close of the window ends the wait for the export.
class InputBlock : public QObject {
public:
    InputBlock(QWidget* window, QWidget* box, QEventLoop* wait) : window_(window), box_(box), wait_(wait)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputBlock() override { QCoreApplication::instance()->removeEventFilter(this); }
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;

protected:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() == QEvent::Close && target == window_) {
            QMetaObject::invokeMethod(wait_, &QEventLoop::quit, Qt::QueuedConnection);
            return false;
        }
        return is_input(event->type()) && in_window(target);
    }

private:
    static bool is_input(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::HoverLeave:
            return true;
        default:
            return false;
        }
    }

    // The window, its widgets and its shortcuts, but not the box (its child)
    // nor any other window, such as a notice shown meanwhile.
    bool in_window(QObject* target) const
    {
        if (target == window_->windowHandle())
            return true;
        for (QObject* object = target; object; object = object->parent()) {
            if (object == box_)
                return false;
            if (object == window_)
                return true;
        }
        return false;
    }

    QWidget* window_;
    QWidget* box_;
    QEventLoop* wait_;
};

// What an export's steps share with the UI thread that waits for them.
struct ExportRun {
    std::atomic<bool> closing{false};  // the window was closed: no notice, no folder opened
    std::exception_ptr failure;        // the steps' own; read once done

    // The steps' last act: wakes the UI thread, in its event loop or not.
    void finish()
    {
        {
            const std::scoped_lock guard(mutex);
            done = true;
            if (wait)
                QMetaObject::invokeMethod(wait, &QEventLoop::quit, Qt::QueuedConnection);
        }
        ended.notify_all();
    }

    bool is_done()
    {
        const std::scoped_lock guard(mutex);
        return done;
    }

    // The loop is about to go: the steps must no longer post to it.
    void forget_wait()
    {
        const std::scoped_lock guard(mutex);
        wait = nullptr;
    }

    bool wait_until_done(std::chrono::milliseconds limit)
    {
        std::unique_lock guard(mutex);
        return ended.wait_for(guard, limit, [this] { return done; });
    }

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;            // guarded by mutex
    QEventLoop* wait = nullptr;  // guarded by mutex
};

bool is_permission_error(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PermissionError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The export is done whatever becomes of the folder's showing: a failure to
// show it is only logged.
void open_folder()
{
    try {
        open_in_file_manager(get_user_dir());
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
    }
}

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

// A translated text with its "%1", "%2" filled in after translation, so that
// the catalogue keys stay free of paths.
std::string filled_in(std::string text, std::initializer_list<std::string> values)
{
    int number = 1;
    for (const std::string& value : values) {
        const std::string mark = "%" + std::to_string(number++);
        if (const auto at = text.find(mark); at != std::string::npos)
            text.replace(at, mark.size(), value);
    }
    return text;
}

void tell(bool closing, const std::string& text)
{
    if (!closing)
        show_notice(export_title, text);
}

// The failure's own words (what failed and where) in the notice; where the
// earlier export is depends on whether it went back into place.
void tell_failure(bool closing, const std::exception_ptr& failure, const KeptExport* kept, bool earlier_back)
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
        tell(closing, filled_in(_(export_failed_kept_text), {what}));
    else
        tell(closing, filled_in(_(export_failed_aside_text), {what, path_to_utf8(kept->aside_dir())}));
}

// A failure that ended the steps before anything was set aside: a file held
// open gets the "File" notice, any other its own words.
void report_export_failure(const std::exception_ptr& failure)
{
    if (is_permission_error(failure)) {
        report_file_failure(failure);
        return;
    }
    set_log_text(error_report(failure));
    tell_failure(false, failure, nullptr, true);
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
void after_failed_pull(const ExportRun& run, const KeptExport& kept, const PullOutcome& pull)
{
    const bool no_space = ran_out_of_space(kept.export_dir(), pull);
    const bool back = put_back(kept);
    set_log_text(failed_pull_report(kept.export_dir(), pull, back));
    if (!back)
        tell(run.closing, filled_in(_(export_failed_aside_text),
                            {no_space ? "no space left on the drive of " + path_to_utf8(kept.export_dir())
                                      : "the performance logs could not be copied from the Zarvo VR Device",
                             path_to_utf8(kept.aside_dir())}));
    else if (no_space)
        tell(run.closing, filled_in(_(export_no_space_text), {path_to_utf8(kept.export_dir())}));
    else
        tell(run.closing, _(export_failed_text));
}

// The export's steps, beside the UI thread. The earlier ".csv" files stay
// aside until the pull has succeeded, and return when it has not. Returns
// whether the user data directory is to be opened.
bool run_export_steps(ADBManager& adb, const ExportRun& run)
{
    if (get_device().device_connect_status != ZARVO_DEVICE_STATUS::Connected)
        return true;
    const fs::path export_dir = get_export_dir();
    // Another export into the same folder (another copy of the tool) would
    // take this one's kept files for its own: nothing is touched meanwhile.
    const ExportFolderLock lock(export_dir);
    if (lock.busy()) {
        set_log_text("Export CSV: another export holds " + path_to_utf8(lock.path()) + "; nothing was changed");
        tell(run.closing, filled_in(_(export_locked_text), {path_to_utf8(export_dir)}));
        return false;
    }
    if (lock.blocked()) {
        set_log_text("Export CSV: cannot lock the export folder " + path_to_utf8(export_dir) + ": " +
                     path_to_utf8(lock.path()) + ": " + lock.blocked_reason() + "; nothing was changed");
        tell(run.closing, filled_in(_(export_lock_blocked_text), {path_to_utf8(lock.path())}));
        return false;
    }
    const KeptExport kept(export_dir);
    try {
        kept.set_aside();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const bool back = put_back(kept);
        if (is_permission_error(failure) && back)
            std::rethrow_exception(failure);  // the "File" notice: a file held open
        set_log_text(error_report(failure));
        tell_failure(run.closing, failure, &kept, back);
        return false;
    }
    const PullOutcome pull = adb.export_csv(kept.export_dir());
    if (!pull.succeeded) {
        after_failed_pull(run, kept, pull);
        return true;
    }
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
            tell_failure(run.closing, failure, &kept, put_back(kept));
    }
    return true;
}

}  // namespace

void ZarvoGraphWindow::refresh_csv()
{
    try {
        ++live_workers_;
        std::thread([this] {
            refresh_csv_thread();
            --live_workers_;
        }).detach();
    } catch (...) {
        --live_workers_;
        set_log_text(error_report(std::current_exception()));
    }
}

void ZarvoGraphWindow::refresh_csv_thread()
{
    try {
        const std::scoped_lock guard(lock);
        delete_csv_files();
    } catch (...) {
        report_file_failure(std::current_exception());
    }
}

void ZarvoGraphWindow::export_csv_files()
{
    // One export at a time: the window takes no input while one runs, and
    // this keeps it so whatever the way in.
    static bool exporting = false;  // UI thread only
    if (std::exchange(exporting, true))
        return;
    const auto done_exporting = qScopeGuard([] { exporting = false; });

    // A pull can take many seconds. It runs beside the UI thread while a busy
    // box keeps the window painted and takes no input, so the steps stay in
    // order and the user cannot start anything else meanwhile.
    BusyBox busy(root);
    QEventLoop waiting;
    const InputBlock block(root, &busy, &waiting);
    auto run = std::make_shared<ExportRun>();
    run->wait = &waiting;
    std::thread steps;
    try {
        steps = std::thread([this, run] {
            try {
                if (run_export_steps(adb, *run) && !run->closing)
                    open_folder();
            } catch (...) {
                run->failure = std::current_exception();
            }
            run->finish();
        });
    } catch (const std::system_error& error) {
        set_log_text(error_report(error));
        return;
    }
    busy.show();

    bool window_closed = false;
    while (!run->is_done()) {
        waiting.exec();
        if (!run->is_done() && !root->isVisible()) {
            window_closed = true;
            break;
        }
    }
    run->forget_wait();

    if (!window_closed) {
        steps.join();  // it has already finished: waking this thread was its last act
        busy.finish();
        if (run->failure)
            report_export_failure(run->failure);
        return;
    }

    // The window was closed and the tool ends: release the steps from any
    // wait for the UI thread and end their pull; they put the earlier export
    // back on their own thread, and nothing is shown.
    run->closing = true;
    shut_down_ui_thread();
    end_child_processes();
    if (run->wait_until_done(restore_wait)) {
        steps.join();
        if (run->failure)
            set_log_text(error_report(run->failure));
    } else {
        set_log_text("Export CSV: the export's steps did not end within " + std::to_string(restore_wait.count()) +
                     " s of the window's close; the next start puts the earlier export back");
        steps.detach();
    }
    busy.finish();
}

}  // namespace zarvo
