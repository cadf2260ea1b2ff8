/*
 * Runs a body on a named background thread, sets done_ after it returns, and joins the thread in
 * the destructor when it is joinable.
 */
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

}  // namespace zarvo
