#pragma once
// One background thread of the window. The program never waits for it (it
// ends the process at once when the window closes); a window that is
// destroyed (in tests) asks it to stop and waits until it has ended.

#include <atomic>
#include <functional>
#include <thread>

namespace zarvo {

class WorkerThread {
public:
    WorkerThread() = default;
    // Joins a thread that has ended; the owner waits for finished() first,
    // serving the thread's hand-offs to the UI thread meanwhile.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs `body` on a new thread named `name` (as the system's tools show
    // it); `body` checks stop_requested() between passes.
    void start(const char* name, std::function<void()> body);
    void request_stop() { stopping_ = true; }
    bool stop_requested() const { return stopping_; }
    // True when the thread has never started or its body has returned.
    bool finished() const { return !started_ || done_; }

private:
    std::atomic<bool> stopping_{false};
    std::atomic<bool> done_{false};
    bool started_ = false;
    std::thread thread_;
};

}  // namespace zarvo
