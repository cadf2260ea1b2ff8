#pragma once
// The History tab's work on the history, off the UI thread: each job opens
// the history on a thread of its own, which never touches a widget, and its
// result reaches the UI thread through the event loop; it is dropped when the
// page it was for is gone. A server that does not answer keeps only its job waiting.

#include "Data/history_entry.h"
#include "Data/history_url.h"
#include "History/history_store.h"

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zarvo {

// What the tab shows for one app, headset model and key.
struct HistoryListing {
    std::string where;  // the history, as messages name it
    std::vector<std::string> apps;
    std::vector<std::string> devices;  // the app's headset models
    std::vector<HistoryEntry> sessions;  // oldest first
    std::vector<TrendPoint> trend;       // one per session, in the same order
    std::vector<bool> regressions;       // one per session
    std::string error;                   // empty when the history answered
};

class HistoryJobs {
public:
    // Results are delivered on the thread that made the jobs, while they live.
    HistoryJobs();
    // Waits a little for the jobs under way, so that none is inside the
    // database drivers while the program takes them down; one that waits
    // for a server longer than that is left to itself.
    ~HistoryJobs();
    HistoryJobs(const HistoryJobs&) = delete;
    HistoryJobs& operator=(const HistoryJobs&) = delete;

    // The listing of `app` (the first app when empty or unknown), on one
    // headset model when `device` is given, with the trend of `key`.
    void load(std::string app, std::optional<std::string> device, std::string key,
              std::function<void(HistoryListing)> done);

    // Adds a session; `done` gets its id, or the reason it was not added.
    // `prepare`, when given, completes the entry on the job's thread first.
    void add(HistoryEntry entry, std::function<void(std::optional<std::int64_t>, std::string)> done,
             std::function<void(HistoryEntry&)> prepare = {});

    // Adds every performance log under `folder` (an export), each in place
    // of the same session added by an export before; `done` gets how many
    // were added and what could not be.
    void add_logs(std::filesystem::path folder, std::string device, std::string serial,
                  std::function<void(std::size_t, std::string)> done);

    // Where the jobs look; the default history unless a test sets it.
    std::optional<std::string> url;

private:
    void run(std::function<void()> job);
    // Gone with the jobs: a result that comes later is dropped.
    std::unique_ptr<QObject> alive_;
    // The jobs under way, shared with their threads.
    struct Running {
        std::mutex mutex;
        std::condition_variable ended;
        int count = 0;  // guarded by mutex
    };
    std::shared_ptr<Running> running_ = std::make_shared<Running>();
};

}  // namespace zarvo
