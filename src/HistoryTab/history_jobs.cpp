/*
 * Runs each History tab job on a detached thread that opens its own HistoryStore, turns any
 * std::exception into a message and an error-log entry, and hands the result to the UI thread
 * through deliver. deliver drops the result once alive_ is gone. run counts the threads under way
 * in a Running block shared by pointer with each thread, so the destructor can wait up to
 * close_wait for that count to reach zero. load, add and add_logs copy url and every argument into
 * the job, so the job's thread reads nothing of the HistoryJobs object itself.
 */
#include "HistoryTab/history_jobs.h"

#include "Cli/History/history_command.h"
#include "Common/error_log.h"
#include "Data/csv_reader.h"
#include "Data/utf8.h"
#include "Data/history_baseline.h"
#include "Data/summary_keys.h"
#include "History/history_location.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace zarvo {

namespace {

// Runs `result` on the UI thread if `context` still lives there; the pointer
// is only looked at on that thread.
template <typename Result>
void deliver(QPointer<QObject> context, Result result)
{
    // Without an application instance nothing is posted and the result is dropped; otherwise the
    // call is queued to the application object's thread.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application,
            [context, result = std::move(result)]() mutable {
                // context is read only here, on the UI thread, where alive_ is also destroyed, so
                // this check cannot race the destructor.
                if (context)
                    result();
            },
            Qt::QueuedConnection);
}

}  // namespace

// Longer than a local file takes, far shorter than a server's connect limit.
constexpr auto close_wait = std::chrono::seconds(3);

// alive_ serves only as a liveness token: deleting it with the jobs nulls every QPointer the jobs
// were given.
HistoryJobs::HistoryJobs() : alive_(std::make_unique<QObject>()) {}

HistoryJobs::~HistoryJobs()
{
    std::unique_lock guard(running_->mutex);
    // wait_for releases the mutex while waiting, and the predicate also covers a count that is
    // already zero. After close_wait the destructor returns with threads still running; they keep
    // Running alive through their own shared_ptr.
    running_->ended.wait_for(guard, close_wait, [this] { return running_->count == 0; });
}

void HistoryJobs::run(std::function<void()> job)
{
    // The thread ends by itself; one that waits for a server that went away
    // keeps no one else waiting, and never the process alive.
    {
        const std::scoped_lock guard(running_->mutex);
        // Raised before the thread exists, so the destructor can never see zero while a thread is
        // about to start.
        ++running_->count;
    }
    try {
        // The thread holds a copy of the shared_ptr, not this, so it can still decrement after the
        // HistoryJobs is destroyed.
        std::thread([job = std::move(job), running = running_]() mutable {
            try {
                job();
            } catch (...) {
                set_log_text(error_report(std::current_exception()));
            }
            const std::scoped_lock guard(running->mutex);
            --running->count;
            // The count changes under the lock, so the destructor's predicate sees it when woken.
            running->ended.notify_all();
        }).detach();
    } catch (...) {
        const std::scoped_lock guard(running_->mutex);
        --running_->count;
        throw;
    }
}

void HistoryJobs::load(std::string app, std::optional<std::string> device, std::string key,
                       std::function<void(HistoryListing)> done)
{
    run([url = url, app = std::move(app), device = std::move(device), key = std::move(key), done = std::move(done),
         context = QPointer<QObject>(alive_.get())] {
        HistoryListing listing;
        try {
            const HistoryLocation location = history_location(url);
            listing.where = shown_location(location);
            HistoryStore store(location);
            listing.apps = store.apps();
            std::string shown = app;
            // An app missing from the history, the empty one included, gives way to the first app;
            // for example, apps {"a","b"} with app "c" shows "a". An empty history leaves shown
            // empty.
            if (std::find(listing.apps.begin(), listing.apps.end(), shown) == listing.apps.end())
                shown = listing.apps.empty() ? std::string() : listing.apps.front();
            // With no app, devices, sessions, trend and regressions stay empty and error stays
            // empty.
            if (!shown.empty()) {
                listing.devices = store.devices(shown);
                std::optional<std::string> model = device;
                // A model the app never ran on is dropped, so the listing covers all models.
                if (model && std::find(listing.devices.begin(), listing.devices.end(), *model) == listing.devices.end())
                    model.reset();
                const HistoryFilter filter{shown, model};
                listing.sessions = store.list(filter);
                listing.trend = store.trend(key, filter);
                std::vector<std::optional<double>> values;
                for (const TrendPoint& point : listing.trend)
                    values.push_back(point.value);
                listing.regressions = key_regressions(key, values);
            }
        } catch (const std::exception& error) {
            set_log_text(error_report(std::current_exception()));
            // Only std::exception is caught here; anything else reaches run, which logs it, and
            // done is then not called.
            listing.error = error.what();
        }
        deliver(context, [done, listing = std::move(listing)]() mutable { done(std::move(listing)); });
    });
}

void HistoryJobs::add(HistoryEntry entry, std::function<void(std::optional<std::int64_t>, std::string)> done,
                      std::function<void(HistoryEntry&)> prepare)
{
    // mutable so that prepare can complete the captured entry in place.
    run([url = url, entry = std::move(entry), done = std::move(done), prepare = std::move(prepare),
         context = QPointer<QObject>(alive_.get())]() mutable {
        std::optional<std::int64_t> id;
        std::string error;
        try {
            // prepare runs inside the try, so its failure reaches done as an error, just as a
            // failure of the store does.
            if (prepare)
                prepare(entry);
            HistoryStore store(history_location(url));
            id = store.add(entry);
        } catch (const std::exception& failure) {
            set_log_text(error_report(std::current_exception()));
            error = failure.what();
        }
        // On success id is set and error is empty; on failure id is empty and error holds the
        // message.
        deliver(context, [done, id, error] { done(id, error); });
    });
}

void HistoryJobs::add_logs(std::filesystem::path folder, std::string device, std::string serial,
                           std::function<void(std::size_t, std::string)> done)
{
    run([url = url, folder = std::move(folder), device = std::move(device), serial = std::move(serial),
         done = std::move(done), context = QPointer<QObject>(alive_.get())] {
        std::vector<HistoryEntry> entries;
        std::string problems;
        const auto problem = [&](const std::string& what) {
            set_log_text("History: " + what);
            // Messages are joined with "; ", so "x" and then "y" give "x; y".
            problems += (problems.empty() ? "" : "; ") + what;
        };
        std::error_code walking;
        // Built and advanced with an error code, so an unreadable folder or entry sets walking and
        // ends the walk; the logs found before it are still added.
        for (auto it = std::filesystem::recursive_directory_iterator(folder, walking);
             !walking && it != std::filesystem::recursive_directory_iterator(); it.increment(walking)) {
            const std::string name = path_to_utf8(it->path().filename());
            std::error_code code;
            // Skips anything that is not a regular file, including one whose check fails, and any
            // name that is not a performance log of a known app.
            if (!it->is_regular_file(code) || !is_performance_log_name(name) || !app_name_of(name))
                continue;
            try {
                entries.push_back(cli::entry_of_log(path_to_utf8(it->path()), std::nullopt, device, serial));
            } catch (const std::exception& error) {
                // A log that cannot be read loses only itself; the others are still added.
                problem(error.what());
            }
        }
        if (walking)
            problem("cannot read the folder " + path_to_utf8(folder) + ": " + walking.message());
        std::size_t added = 0;
        try {
            // With nothing found the history is never opened, so an empty folder does not create a
            // SQLite file.
            if (!entries.empty()) {
                HistoryStore store(history_location(url));
                // replace works in one transaction: when it throws, added stays 0 and none of this
                // export is in the history.
                added = store.replace(entries).size();
            }
        } catch (const std::exception& error) {
            problem(error.what());
        }
        deliver(context, [done, added, problems] { done(added, problems); });
    });
}

}  // namespace zarvo
