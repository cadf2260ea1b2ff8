// Closing the window in the middle of an export. The tool's end cannot be
// undone in a process (no more children, no more hand-offs to the UI
// thread), so this test has a program of its own.

#include "Common/child_process.h"
#include "Data/utf8.h"
#include "support/export_folders.h"
#include "support/window_fixture.h"

#include <QTimer>

#include <algorithm>

namespace zarvo {
namespace {

namespace fs = std::filesystem;

class ExportClose : public test::WindowFixture {};

TEST_F(ExportClose, EndsThePullAndPutsTheEarlierExportBack)
{
    const fs::path user_dir = home.path() / "ZarvoPerformanceData";
    const fs::path exported = user_dir / "ExportCSV";
    test::write_earlier_export(exported);
    const test::Tree before = test::tree_of(exported);
    // A pull far slower than the test: it can only end by being ended.
    auto state = test::ready_headset();
    state.stall_for = "pull";
    state.stall_ms = 120000;
    headset.set_state(state);
    const auto window = open_window(false);
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;

    const test::Args pull{headset.adb(), "pull", "/sdcard/Performance", path_to_utf8(exported)};
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        const auto calls = headset.calls();
        if (std::find(calls.begin(), calls.end(), pull) != calls.end()) {
            closer.stop();
            window->root->close();
        }
    });
    closer.start(20);

    window->export_csv_files();

    EXPECT_FALSE(window->root->isVisible());
    EXPECT_TRUE(child_processes_ending());
    EXPECT_EQ(headset.running_count().value_or(0), 0);
    EXPECT_EQ(test::tree_of(exported), before);
    EXPECT_FALSE(fs::exists(user_dir / ".ExportCSV-kept"));
    // The tool is ending: nothing is shown and the folder does not open; the
    // error log says what became of the pull.
    EXPECT_EQ(notices.notices(), std::vector<test::Notice>{});
    EXPECT_EQ(opener.runs(), std::vector<std::vector<std::string>>{});
    EXPECT_EQ(home.error_log_messages(),
              std::vector<std::string>{"Export CSV: the pull of /sdcard/Performance into " + path_to_utf8(exported) +
                                       " failed (adb: ended because the tool is closing); the earlier export was "
                                       "kept"});
}

}  // namespace
}  // namespace zarvo
