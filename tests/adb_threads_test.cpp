// The device poller and the export can meet the same notice condition, the
// same loss of the headset or the same failure at the same time; each must
// still be told only once.

#include "Common/adb_manager.h"
#include "Common/zarvo_helper.h"
#include "Data/utf8.h"
#include "support/adb_calls.h"
#include "support/core_services.h"
#include "support/fake_headset.h"
#include "support/named_rows.h"
#include "support/recorders.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;

// Lets both threads go at once (a mutex and a condition variable, which the
// thread sanitizer understands).
class StartGate {
public:
    void wait()
    {
        std::unique_lock guard(mutex_);
        opened_.wait(guard, [this] { return open_; });
    }
    void open()
    {
        const std::scoped_lock guard(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

struct RaceCase {
    const char* name;
    void (*arrange)(const test::FakeHeadset&);
    test::Notice notice;
};

class NoticeRace : public test::CoreServicesTest, public testing::WithParamInterface<RaceCase> {
protected:
    void SetUp() override
    {
        get_device().device_connect_status = ZARVO_DEVICE_STATUS::Disconnected;
        // A notice stays open a while, as a message box does, so that a flag
        // set only after the notice would let the other thread in.
        set_notice_handler([this](const std::string& title, const std::string& text) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const std::scoped_lock guard(mutex);
            raised.push_back({title, text});
        });
    }
    void TearDown() override { set_notice_handler({}); }

    test::FakeHeadset headset;
    std::mutex mutex;
    std::vector<test::Notice> raised;
};

TEST_P(NoticeRace, TwoThreadsRaiseItOnce)
{
    GetParam().arrange(headset);
    constexpr int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        ADBManager manager(headset.adb(), headset.apk_path());
        StartGate start;
        const auto caller = [&](const fs::path& destination) {
            start.wait();
            manager.execute_command({headset.adb(), "pull", "/sdcard/Performance", path_to_utf8(destination)});
        };
        fs::create_directories(home.path() / "a");
        fs::create_directories(home.path() / "b");
        std::thread poller(caller, home.path() / "a");
        std::thread ui(caller, home.path() / "b");
        start.open();
        poller.join();
        ui.join();
    }
    const std::scoped_lock guard(mutex);
    EXPECT_EQ(raised, std::vector<test::Notice>(rounds, GetParam().notice));
}

test::HeadsetState stalled(test::HeadsetState state)
{
    // Both children answer after the same pause, so both threads reach the
    // notice condition together.
    state.stall_for = "pm list packages";
    state.stall_ms = 50;
    return state;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeRace,
    testing::Values(
        RaceCase{"NoHeadset", [](const test::FakeHeadset& h) { h.set_state(stalled(test::no_headset())); },
                 {"ADB", "Zarvo Device not found，please connect with usb\n"}},
        RaceCase{"NoAdb", [](const test::FakeHeadset& h) { h.remove_adb(); },
                 {"ADB", "adb not found, please add adb to environment variables.\n"}},
        RaceCase{"NoPackageFile",
                 [](const test::FakeHeadset& h) {
                     auto state = stalled(test::ready_headset());
                     std::erase(state.packages, "com.zarvo.vraio.metricstool");
                     h.set_state(state);
                 },
                 {"APK", "Please install Zarvo_Performance_Tool apk to Zarvo Device.\n"}}),
    test::row_name);

// Runs `poller` and `exporter` at once, each on its own thread.
template <typename Poller, typename Exporter>
void race(Poller poller, Exporter exporter)
{
    StartGate start;
    std::thread first([&] {
        start.wait();
        poller();
    });
    std::thread second([&] {
        start.wait();
        exporter();
    });
    start.open();
    first.join();
    second.join();
}

// A connected headset lost for a second time in the run, seen by the poller
// and by an export together: one notice, one log line and one removal of the
// log store, with the record saying Connected until the notice is closed.
class LossRace : public test::CoreServicesTest {
protected:
    void SetUp() override
    {
        set_notice_handler([this](const std::string& title, const std::string& text) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const std::scoped_lock guard(mutex);
            raised.push_back({title, text});
            status_at_notice.push_back(get_device().device_connect_status);
            // A pull while the notice is open refills the store; a second
            // removal after it would leave it empty.
            fs::create_directories(get_log_store_dir());
            test::write_file(get_log_store_dir() / test::FakeHeadset::log_name, "fps\n72\n");
        });
    }
    void TearDown() override { set_notice_handler({}); }

    test::FakeHeadset headset{stalled(test::no_headset())};
    std::mutex mutex;
    std::vector<test::Notice> raised;
    std::vector<ZARVO_DEVICE_STATUS> status_at_notice;
};

TEST_F(LossRace, OneNoticeAndOneRemoval)
{
    constexpr int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        ADBManager manager(headset.adb(), headset.apk_path());
        manager.isconnected = true;
        manager.is_show_not_found_device = true;
        get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;
        fs::create_directories(get_log_store_dir());
        fs::create_directories(home.path() / "ExportCSV");
        race([&] { manager.get_csv(get_temp_csv_dir()); },
             [&] { manager.export_csv(home.path() / "ExportCSV"); });
        EXPECT_EQ(get_device().device_connect_status, ZARVO_DEVICE_STATUS::Disconnected);
        EXPECT_TRUE(fs::exists(get_log_store_dir() / test::FakeHeadset::log_name)) << "round " << round;
    }
    const std::scoped_lock guard(mutex);
    const test::Notice lost{"ADB", "Zarvo Device not found，please connect with usb\n"};
    EXPECT_EQ(raised, std::vector<test::Notice>(rounds, lost));
    EXPECT_EQ(status_at_notice, std::vector<ZARVO_DEVICE_STATUS>(rounds, ZARVO_DEVICE_STATUS::Connected));
    EXPECT_EQ(home.error_log_messages(), std::vector<std::string>(rounds, lost.text));
}

// Both threads fail alike again and again: one run, one report.
using FailureRace = test::CoreServicesTest;

TEST_F(FailureRace, BothThreadsMakeOneRun)
{
    const test::NoticeRecorder notices;
    const test::FakeHeadset headset;
    headset.remove_adb();
    ADBManager manager(headset.adb(), headset.apk_path());
    fs::create_directories(home.path() / "ExportCSV");
    race(
        [&] {
            for (int i = 0; i < 20; ++i)
                manager.get_csv(get_temp_csv_dir());
        },
        [&] {
            for (int i = 0; i < 20; ++i)
                manager.export_csv(home.path() / "ExportCSV");
        });
    const auto messages = home.error_log_messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& message) { return message.rfind("FileNotFoundError: ", 0) == 0; }),
              1)
        << home.error_log_text();
    const test::Notice adb_not_found{"ADB", "adb not found, please add adb to environment variables.\n"};
    EXPECT_EQ(notices.notices(), std::vector<test::Notice>{adb_not_found});
}

}  // namespace
}  // namespace zarvo
