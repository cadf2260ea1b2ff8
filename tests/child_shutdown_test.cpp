// Ending every child at the program's end. end_child_processes() cannot be
// undone in a process, so these tests have a program of their own and run in
// the order written.

#include "Common/adb_manager.h"
#include "Common/child_process.h"
#include "Common/zarvo_helper.h"
#include "Data/utf8.h"
#include "support/adb_calls.h"
#include "support/core_services.h"
#include "support/fake_headset.h"
#include "support/recorders.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits until the stand-in has been started `count` times.
bool wait_for_calls(const test::FakeHeadset& headset, std::size_t count)
{
    for (int i = 0; i < 1000; ++i) {
        if (headset.calls().size() >= count)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

using EndChildProcesses = test::CoreServicesTest;

TEST_F(EndChildProcesses, EndsStalledChildrenAndTheirCallsFail)
{
    const test::NoticeRecorder notices;
    // The pull of an export and a bare child both hang for a minute.
    auto state = test::ready_headset();
    state.stall_for = "pull";
    state.stall_ms = 60000;
    const test::FakeHeadset headset(state);
    ADBManager manager(headset.adb(), headset.apk_path());
    fs::create_directory(home.path() / "export");

    auto exported = std::async(std::launch::async, [&] { return manager.export_csv(home.path() / "export"); });
    auto bare = std::async(std::launch::async, [&] {
        return run_child({headset.adb(), "pull", "/sdcard/Performance", path_to_utf8(home.path())});
    });
    // Seven children of the export's check sequence, then its pull and the bare one.
    ASSERT_TRUE(wait_for_calls(headset, test::ready_pull.size() + 1));
    if (const auto running = headset.running_count()) {
        ASSERT_EQ(*running, 2);
    }

    end_child_processes();

    const PullOutcome outcome = exported.get();
    const ChildRun run = bare.get();
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.adb_output, "");
    EXPECT_EQ(outcome.ending, "ended because the tool is closing");
    EXPECT_EQ(run.outcome, ChildRun::Outcome::Finished);
    EXPECT_EQ(run.end, ChildRun::End::Stopped);
    EXPECT_EQ(headset.running_count().value_or(0), 0);
    EXPECT_FALSE(fs::exists(home.path() / "export" / "Performance" / test::FakeHeadset::log_name));
    // The tool's own end is no failure of the link: nothing logged or shown.
    EXPECT_EQ(home.error_log_text(), "");
    EXPECT_EQ(notices.notices(), std::vector<test::Notice>{});
}

TEST_F(EndChildProcesses, RefusesNewChildrenAfterwards)
{
    end_child_processes();
    const test::FakeHeadset headset;
    const ChildRun run = run_child({headset.adb(), "shell", "pm list packages"});
    EXPECT_EQ(run.outcome, ChildRun::Outcome::Refused);
    EXPECT_EQ(headset.calls(), std::vector<test::Args>{});
}

}  // namespace
}  // namespace zarvo
