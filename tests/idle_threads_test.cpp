// The threads that wait for work: the Headset list's serial worker runs its
// jobs in order, and the Wi-Fi reconnector connects a lost headset again;
// both sleep while there is nothing to do, and wake at once for work or for
// their end.

#include "Common/adb_manager.h"
#include "Common/headset_choice.h"
#include "Common/wifi_reconnector.h"
#include "Common/zarvo_helper.h"
#include "serial_worker.h"
#include "support/core_services.h"
#include "support/fake_headset.h"
#include "support/polling.h"
#include "support/recorders.h"
#include "support/thread_wakeups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A thread that polled every 10 ms would wake about 50 times in this time.
constexpr auto idle_time = 500ms;
// Allows at most two wakeups in the 500 ms idle window. A thread polling every 10 ms would show
// about 50, so the bound tells a sleeping thread from a polling one and still tolerates a stray
// wake.
constexpr long idle_wakeups = 2;

// Reads the named thread's wakeup count before and after one idle_time sleep and returns the
// difference. The caller must give the thread no work during the window, or its real wakeups are
// counted as idle ones.
long wakeups_while_idle(const std::string& thread_name)
{
    const long before = test::wakeups_of(thread_name);
    std::this_thread::sleep_for(idle_time);
    return test::wakeups_of(thread_name) - before;
}

// Released by the test, so that a job can be held while others queue up.
class Gate {
public:
    // Sets the flag under the mutex before notifying, so a waiter checking the predicate cannot
    // miss the change. notify_all releases every thread blocked in pass. Once opened, the gate has
    // no way to close again.
    void open()
    {
        {
            const std::scoped_lock guard(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    // The predicate form of wait ignores spurious wakeups and returns at once if open already ran
    // before pass was called.
    void pass()
    {
        std::unique_lock guard(mutex_);
        opened_.wait(guard, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Posts 20 jobs that each sleep 1 ms, record their number and track how many are inside a job at
// once. Jobs run in posting order and never overlap, so `ran` must read 0..19 and the peak must
// stay 1. Had two jobs overlapped, the later increment would have seen 2.
TEST(SerialWorker, RunsJobsOneAfterAnotherInTheirOrder)
{
    SerialWorker worker("test-serial");
    std::mutex mutex;
    std::vector<int> ran;
    std::atomic<int> running{0};
    std::atomic<int> most_at_once{0};
    for (int job = 0; job < 20; ++job)
        worker.post([&, job] {
            const int now = ++running;
            most_at_once = std::max(most_at_once.load(), now);
            std::this_thread::sleep_for(1ms);
            {
                const std::scoped_lock guard(mutex);
                ran.push_back(job);
            }
            --running;
        });
    // Waits until the worker reports it is no longer busy, with 5 s allowed for twenty 1 ms jobs.
    ASSERT_TRUE(test::wait_for([&] { return !worker.busy(); }, 5s));
    const std::scoped_lock guard(mutex);
    std::vector<int> expected(20);
    for (int job = 0; job < 20; ++job)
        expected[job] = job;
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(most_at_once, 1);
}

TEST(SerialWorker, SleepsUntilAJobComes)
{
    SerialWorker worker("test-serial");
    // The idle measurement starts only once wakeups_of gives a reading of at least zero for this
    // thread's name.
    ASSERT_TRUE(test::wait_for([] { return test::wakeups_of("test-serial") >= 0; }, 1s));
    EXPECT_LE(wakeups_while_idle("test-serial"), idle_wakeups);

    std::atomic<bool> ran{false};
    const auto posted = Clock::now();
    worker.post([&] { ran = true; });
    ASSERT_TRUE(test::wait_for([&] { return ran.load(); }, 2s));
    // After the idle window, a posted job must run within 1 s, so a post has to break the worker's
    // sleep.
    EXPECT_LT(Clock::now() - posted, 1s);
}

// The first job blocks on the gate, so the second stays queued, and the stop request arrives while
// the first is inside its body. The running job must then be allowed to finish while the queued
// job is dropped.
TEST(SerialWorker, StopEndsTheJobUnderWayAndDropsTheQueued)
{
    SerialWorker worker("test-serial");
    Gate gate;
    std::atomic<bool> first_started{false};
    std::atomic<bool> first_ended{false};
    std::atomic<bool> second_ran{false};
    worker.post([&] {
        first_started = true;
        gate.pass();
        first_ended = true;
    });
    worker.post([&] { second_ran = true; });
    ASSERT_TRUE(test::wait_for([&] { return first_started.load(); }, 2s));
    worker.request_stop();
    // Checked before the gate opens, when the first job cannot have ended yet. This shows that
    // request_stop does not abandon a running job.
    EXPECT_TRUE(worker.busy());
    gate.open();
    ASSERT_TRUE(test::wait_for([&] { return worker.finished(); }, 2s));
    EXPECT_TRUE(first_ended);
    EXPECT_FALSE(second_ran);
}

TEST(SerialWorker, AnIdleWorkerEndsAtOnce)
{
    SerialWorker worker("test-serial");
    // The 50 ms pause lets the worker's thread reach its idle wait, so the stop has to wake a
    // sleeping thread and end it within 500 ms.
    std::this_thread::sleep_for(50ms);
    const auto asked = Clock::now();
    worker.request_stop();
    ASSERT_TRUE(test::wait_for([&] { return worker.finished(); }, 2s));
    EXPECT_LT(Clock::now() - asked, 500ms);
}

class Reconnector : public test::CoreServicesTest {
protected:
    // Clears the chosen headset and the device status, then gives the fake headset no USB link and
    // a connected Wi-Fi side. No connect call should happen until a test loses that side.
    void SetUp() override
    {
        headset_choice().choose({});
        get_device().device_connect_status = ZARVO_DEVICE_STATUS::Disconnected;
        get_device().reset();
        state.attached = false;
        state.wifi = test::WifiSide{.address = "192.168.1.40", .port = 5555, .connected = true};
        headset.set_state(state);
    }
    // Clears the choice again so a later test does not start with this headset chosen.
    void TearDown() override { headset_choice().choose({}); }

    // The chosen Wi-Fi headset goes out of range and a check sequence finds it gone.
    void lose_the_headset()
    {
        // The first check sequence runs while the Wi-Fi side is connected. The side is then made
        // unconnected and unreachable, and a second sequence must leave the choice reconnecting.
        // clear_calls drops both sequences' adb calls, so connects() counts only the reconnector's
        // calls.
        headset_choice().choose(state.wifi->serial());
        manager.get_csv(get_temp_csv_dir());
        state.wifi->connected = false;
        state.wifi->reachable = false;
        headset.set_state(state);
        manager.get_csv(get_temp_csv_dir());
        ASSERT_TRUE(headset_choice().reconnecting());
        headset.clear_calls();
    }

    long connects() const
    {
        // Counts the recorded adb calls that match `adb connect <serial>` exactly, argument for
        // argument.
        const test::Args connect{headset.adb(), "connect", state.wifi->serial()};
        const auto calls = headset.calls();
        return std::count(calls.begin(), calls.end(), connect);
    }

    test::NoticeRecorder notices;
    // Members are initialised in declaration order. `state` must therefore come before `headset`,
    // which is built from it, and `headset` before `manager`, which uses its adb path.
    test::HeadsetState state = test::ready_headset();
    test::FakeHeadset headset{state};
    ADBManager manager{headset.adb(), headset.apk_path()};
};

TEST_F(Reconnector, SleepsWhileNothingIsLostAndWakesWhenTheHeadsetIs)
{
    // While nothing is lost, the reconnector's thread must stay idle and make no adb call. Losing
    // the headset must then bring one connect within 1 s.
    WifiReconnector reconnector(headset.adb());
    ASSERT_TRUE(test::wait_for([] { return test::wakeups_of("zarvo-reconnect") >= 0; }, 1s));
    EXPECT_LE(wakeups_while_idle("zarvo-reconnect"), idle_wakeups);
    EXPECT_TRUE(headset.calls().empty());

    lose_the_headset();
    EXPECT_TRUE(test::wait_for([&] { return connects() == 1; }, 1s));
}

TEST_F(Reconnector, TriesAgainOnlyAfterTheIntervalAndSleepsMeanwhile)
{
    lose_the_headset();
    WifiReconnector reconnector(headset.adb());
    ASSERT_TRUE(test::wait_for([&] { return connects() == 1; }, 2s));
    const auto first = Clock::now();
    // The 300 ms wait lets the first attempt's adb call end, so the idle count that follows covers
    // only the wait for the interval.
    std::this_thread::sleep_for(300ms);  // the attempt's adb ends
    EXPECT_LE(wakeups_while_idle("zarvo-reconnect"), idle_wakeups);
    ASSERT_TRUE(test::wait_for([&] { return connects() == 2; }, WifiReconnector::interval + 2s));
    const auto between = Clock::now() - first;
    // The second attempt may come up to 100 ms before the interval ends and at most 1 s after it.
    EXPECT_GE(between, WifiReconnector::interval - 100ms);
    EXPECT_LT(between, WifiReconnector::interval + 1s);
}

TEST_F(Reconnector, EndsAtOnceWhileWaitingForTheInterval)
{
    lose_the_headset();
    // `asked` is taken before the lambda returns, so the reconnector's destructor runs inside the
    // measured span. It must end the interval wait within 500 ms, with no second connect made.
    const auto asked = [&] {
        WifiReconnector reconnector(headset.adb());
        EXPECT_TRUE(test::wait_for([&] { return connects() == 1; }, 2s));
        return Clock::now();
    }();
    EXPECT_LT(Clock::now() - asked, 500ms);
    EXPECT_EQ(connects(), 1);
}

}  // namespace
}  // namespace zarvo
