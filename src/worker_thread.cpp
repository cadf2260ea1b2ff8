#include "worker_thread.h"

#include "Common/platform.h"

namespace zarvo {

WorkerThread::~WorkerThread()
{
    if (thread_.joinable())
        thread_.join();
}

void WorkerThread::start(const char* name, std::function<void()> body)
{
    thread_ = std::thread([this, name, body = std::move(body)] {
        name_current_thread(name);
        body();
        done_ = true;
    });
    started_ = true;
}

void WorkerThread::request_stop()
{
    {
        const std::scoped_lock guard(stop_mutex_);
        stopping_ = true;
    }
    stop_asked_.notify_all();
}

void WorkerThread::sleep_for(std::chrono::milliseconds pause)
{
    std::unique_lock guard(stop_mutex_);
    stop_asked_.wait_for(guard, pause, [this] { return stopping_.load(); });
}

}  // namespace zarvo
