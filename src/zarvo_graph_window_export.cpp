// Refresh (discarding the local copies of the logs) and export (copying the
// headset's logs into the user's folder): the busy box while the export's
// steps run, and what they came to given to the user.

#include "zarvo_graph_window.h"

#include "Common/child_process.h"
#include "Common/error_log.h"
#include "Common/file_manager.h"
#include "Common/notice.h"
#include "Common/paths.h"
#include "Common/ui_thread.h"
#include "Common/zarvo_helper.h"
#include "Data/errors.h"
#include "export_steps.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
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
    std::atomic<bool> exported{false};
};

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
                const ExportOutcome outcome = run_export_steps(adb);
                // A closed window tells nothing and opens nothing.
                if (!run->closing)
                    tell_export_outcome(outcome);
                if (outcome.open_folder && !run->closing)
                    open_folder();
                if (outcome.exported && !run->closing)
                    run->exported = true;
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
            tell_export_outcome(failed_export(run->failure));
        if (run->exported && history_tab->add_exported_box->isChecked())
            add_exported_to_history();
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
