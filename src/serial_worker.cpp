/*
 * Runs posted jobs one at a time on its own thread. post appends a job under mutex_ and wakes
 * work, which takes the front job and runs it with the lock released. While the job runs, running_
 * keeps busy() true. request_stop sets stopping_, so work returns at its next wake-up and leaves
 * any queued jobs unrun.
 */
#include "serial_worker.h"

#include <utility>

namespace zarvo {

SerialWorker::SerialWorker(const char* name)
{
    thread_.start(name, [this] { work(); });
}

SerialWorker::~SerialWorker()
{
    request_stop();
}

void SerialWorker::post(std::function<void()> job)
{
    {
        const std::scoped_lock guard(mutex_);
        jobs_.push_back(std::move(job));
    }
    queued_.notify_one();
}

bool SerialWorker::busy() const
{
    const std::scoped_lock guard(mutex_);
    return !jobs_.empty() || running_;
}

void SerialWorker::request_stop()
{
    {
        const std::scoped_lock guard(mutex_);
        stopping_ = true;
    }
    queued_.notify_one();
}

void SerialWorker::work()
{
    std::unique_lock guard(mutex_);
    for (;;) {
        queued_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_)
            return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        guard.unlock();
        job();
        guard.lock();
        running_ = false;
    }
}

}  // namespace zarvo
