#include "Common/notice.h"
#include "Common/ui_thread.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <future>
#include <thread>

namespace zarvo {
namespace {

TEST(UiThread, WorkerRequestWaitsForTheEventLoopAndRunsThere)
{
    std::atomic<bool> ran_on_ui{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        EXPECT_TRUE(run_on_ui_thread([&] { ran_on_ui = QThread::currentThread() == qApp->thread(); }));
        returned = true;
    });
    // The event loop is not running yet: the request must wait for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned);
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(50, [] { QCoreApplication::exit(0); });
    });
    QCoreApplication::exec();
    worker.join();
    EXPECT_TRUE(ran_on_ui);
    EXPECT_TRUE(returned);
}

TEST(UiThread, ExceptionsComeBackToTheWorker)
{
    auto result = std::async(std::launch::async, [] {
        return run_on_ui_thread([] { throw std::runtime_error("widget gone"); });
    });
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_THROW(result.get(), std::runtime_error);
}

TEST(UiThread, OnTheUiThreadItRunsAtOnce)
{
    bool ran = false;
    EXPECT_TRUE(run_on_ui_thread([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

// A worker's notice is a modal box on the UI thread; the worker goes on only
// once the user has closed it.
TEST(Notice, WorkerWaitsUntilTheBoxIsClosed)
{
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        show_notice("ADB", "adb not found, please add adb to environment variables.\n");
        returned = true;
    });
    QString seen_title;
    bool returned_while_open = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen_title = box->windowTitle();
            returned_while_open = returned;
            box->accept();
        }
        if (returned)
            QCoreApplication::exit(0);
    });
    poll.start(20);
    QCoreApplication::exec();
    worker.join();
    EXPECT_EQ(seen_title, "ADB");
    EXPECT_FALSE(returned_while_open);
}

// Must stay the last test of this program: the UI is gone afterwards.
TEST(UiThread, ShutDownReleasesAWaitingWorkerAndRefusesNewWork)
{
    std::atomic<bool> ran{false};
    auto waiting = std::async(std::launch::async, [&] { return run_on_ui_thread([&] { ran = true; }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shut_down_ui_thread();  // the event loop never turned for this request
    EXPECT_FALSE(waiting.get());
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    auto refused = std::async(std::launch::async, [&] { return run_on_ui_thread([&] { ran = true; }); });
    EXPECT_FALSE(refused.get());
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace zarvo
