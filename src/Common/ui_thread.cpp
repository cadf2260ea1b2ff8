#include "Common/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace zarvo {
namespace {

struct HandOff {
    std::mutex mutex;
    std::condition_variable changed;
    bool shut_down = false;
};

HandOff& hand_off()
{
    static HandOff state;
    return state;
}

struct Request {
    std::function<void()> task;
    bool done = false;
    std::exception_ptr error;
};

}  // namespace

bool run_on_ui_thread(const std::function<void()>& task)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        task();
        return true;
    }

    HandOff& state = hand_off();
    auto request = std::make_shared<Request>();
    request->task = task;
    {
        const std::scoped_lock guard(state.mutex);
        if (state.shut_down)
            return false;
    }
    QMetaObject::invokeMethod(app, [request, &state] {
        {
            const std::scoped_lock guard(state.mutex);
            if (state.shut_down)
                return;
        }
        try {
            request->task();
        } catch (...) {
            request->error = std::current_exception();
        }
        const std::scoped_lock guard(state.mutex);
        request->done = true;
        state.changed.notify_all();
    }, Qt::QueuedConnection);

    std::unique_lock guard(state.mutex);
    state.changed.wait(guard, [&] { return request->done || state.shut_down; });
    if (!request->done)
        return false;
    if (request->error)
        std::rethrow_exception(request->error);
    return true;
}

void shut_down_ui_thread()
{
    HandOff& state = hand_off();
    const std::scoped_lock guard(state.mutex);
    state.shut_down = true;
    state.changed.notify_all();
}

}  // namespace zarvo
