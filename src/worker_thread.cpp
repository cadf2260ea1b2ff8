#include "worker_thread.h"

namespace zarvo {

WorkerThread::~WorkerThread()
{
    if (thread_.joinable())
        thread_.join();
}

void WorkerThread::start(std::function<void()> body)
{
    thread_ = std::thread([this, body = std::move(body)] {
        body();
        done_ = true;
    });
    started_ = true;
}

}  // namespace zarvo
