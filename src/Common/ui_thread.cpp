#include "Common/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace zarvo {
namespace {

struct Request {
    std::function<void()> task;
    bool done = false;
    std::exception_ptr error;
};

// Requests pass through this queue under its mutex, and the toolkit's event
// only says "look at the queue": every hand-off is ordered by a lock that the
// sanitizers and the reader can both see.
struct HandOff {
    std::mutex mutex;
    std::condition_variable changed;
    bool shut_down = false;
    std::deque<std::shared_ptr<Request>> pending;
};

HandOff& hand_off()
{
    static HandOff state;
    return state;
}

// Lives in the UI thread and runs the queued requests there.
class UiDispatcher : public QObject {
    Q_OBJECT

public:
    Q_INVOKABLE void drain()
    {
        HandOff& state = hand_off();
        for (;;) {
            std::shared_ptr<Request> request;
            {
                const std::scoped_lock guard(state.mutex);
                if (state.shut_down || state.pending.empty())
                    return;
                request = std::move(state.pending.front());
                state.pending.pop_front();
            }
            try {
                request->task();
            } catch (...) {
                request->error = std::current_exception();
            }
            {
                const std::scoped_lock guard(state.mutex);
                request->done = true;
            }
            state.changed.notify_all();
        }
    }
};

UiDispatcher* dispatcher(QCoreApplication* app)
{
    static UiDispatcher* instance = [app] {
        auto* made = new UiDispatcher;  // lives as long as the process
        made->moveToThread(app->thread());
        return made;
    }();
    return instance;
}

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
        state.pending.push_back(request);
    }
    QMetaObject::invokeMethod(dispatcher(app), "drain", Qt::QueuedConnection);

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
    {
        const std::scoped_lock guard(state.mutex);
        state.shut_down = true;
        state.pending.clear();
    }
    state.changed.notify_all();
}

}  // namespace zarvo

#include "ui_thread.moc"
