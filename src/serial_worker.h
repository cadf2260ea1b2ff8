#pragma once
// Jobs run one after another, in the order given, on a thread of their own
// that sleeps while there is none. No widgets: a job hands its results to the
// UI thread (run_on_ui_thread), so whoever ends the worker serves those
// hand-offs until finished().

#include "worker_thread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace zarvo {

class SerialWorker {
public:
    // Starts the thread named `name`.
    explicit SerialWorker(const char* name);
    // Asks the thread to stop and joins it: wait for finished() first.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> job);
    // A job is queued or running; tests wait on it.
    bool busy() const;
    // The job under way runs to its end; those still queued never run.
    void request_stop();
    bool finished() const { return thread_.finished(); }

private:
    void work();

    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> jobs_;  // guarded by mutex_
    bool running_ = false;                    // guarded by mutex_
    bool stopping_ = false;                   // guarded by mutex_
    WorkerThread thread_;
};

}  // namespace zarvo
