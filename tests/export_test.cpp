// The export: the earlier export kept aside until a pull has succeeded, and
// the busy box that keeps the window from input while the steps run.

#include "Data/utf8.h"
#include "export_folder.h"
#include "support/export_folders.h"
#include "support/named_rows.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QFrame>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <system_error>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;
using test::Notice;

const std::string second_log = "1662357999-com.zarvo.other-performance.csv";
const std::string export_failed =
    "The export failed: the performance logs could not be copied from the Zarvo VR Device. The earlier export "
    "was kept. Check the USB connection and try again.\n";
const std::string device_not_found = "Zarvo Device not found，please connect with usb\n";
const std::string close_csv_file = "please close csv file and try again.\n";

using test::after_good_pull;
using test::tree_of;
using test::Tree;

bool pulls_into(const test::Args& call, const fs::path& folder)
{
    return call.size() == 4 && call[1] == "pull" && call[3] == path_to_utf8(folder);
}

class ExportFixture : public test::WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        test::write_file(headset.performance_dir() / second_log, "fps\n90\n");
        test::write_earlier_export(exported);
        before = tree_of(exported);
    }

    std::vector<test::Args> pulls() const
    {
        std::vector<test::Args> found;
        for (const auto& call : headset.calls())
            if (pulls_into(call, exported))
                found.push_back(call);
        return found;
    }

    // The user data directory holds the export folder and the error log,
    // and nothing that an export kept aside.
    std::vector<std::string> user_dir_entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(user_dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    const fs::path user_dir = home.path() / "ZarvoPerformanceData";
    const fs::path exported = user_dir / "ExportCSV";
    Tree before;
};

// The whole export, table-driven: what the folder holds afterwards, what the
// user is told and what the error log says.
enum class Left { Earlier, Pulled };

struct ExportCase {
    const char* name;
    test::HeadsetState (*headset)();
    bool held = false;  // a ".csv" that another program holds open
    // Leaves what an export cut off during its pull leaves.
    void (*interrupted)(const fs::path& export_dir, const fs::path& headset_folder) = nullptr;
    Left left = Left::Earlier;
    std::size_t pulls = 1;
    std::vector<Notice> notices = {};
    bool opened = true;
    // Records the error log must hold, each the start of one record; "@export"
    // stands for the export folder. None: the log stays empty.
    std::vector<std::string> logged = {};
    // The records the log opens with, whole.
    std::vector<std::string> opening = {};
};

class Export : public ExportFixture, public testing::WithParamInterface<ExportCase> {};

std::string filled(std::string text, const fs::path& folder)
{
    for (auto at = text.find("@export"); at != std::string::npos; at = text.find("@export", at))
        text.replace(at, 7, path_to_utf8(folder));
    return text;
}

TEST_P(Export, NeverLeavesLessThanBefore)
{
    const ExportCase& row = GetParam();
    headset.set_state(row.headset());
    if (row.interrupted)
        row.interrupted(exported, headset.performance_dir());
    if (row.held && !test::make_unremovable(exported / "z_held"))
        GTEST_SKIP() << "this file system cannot make a file unremovable";
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;

    const bool opened = export_without_window();
    if (row.held)
        test::undo_unremovable(exported / "z_held");

    EXPECT_EQ(tree_of(exported), row.left == Left::Earlier ? before : after_good_pull(before, headset.performance_dir()));
    EXPECT_EQ(user_dir_entries(), (std::vector<std::string>{"ExportCSV", "zarvo_performance_tools.log"}));
    EXPECT_EQ(notices.notices(), row.notices);
    EXPECT_EQ(opened, row.opened);
    // The pull's vector is that of every export: same destination.
    EXPECT_EQ(pulls(), std::vector<test::Args>(row.pulls, {headset.adb(), "pull", "/sdcard/Performance",
                                                           path_to_utf8(exported)}));
    const auto records = home.error_log_messages();
    // Every record says what happened. The one empty record allowed is the
    // check sequence's package list from a device that printed none, which
    // the headset-not-found words follow.
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].empty()) {
            EXPECT_TRUE(i + 1 < records.size() && records[i + 1] == device_not_found) << home.error_log_text();
        }
    }
    if (row.logged.empty()) {
        EXPECT_EQ(home.error_log_text(), "");
    }
    ASSERT_GE(records.size(), row.opening.size()) << home.error_log_text();
    EXPECT_EQ(std::vector<std::string>(records.begin(), records.begin() + static_cast<long>(row.opening.size())),
              row.opening);
    for (const auto& wanted : row.logged) {
        const std::string start = filled(wanted, exported);
        EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                                [&](const std::string& record) { return record.starts_with(start); }))
            << "no record starts with:\n" << start << "\nthe error log:\n" << home.error_log_text();
    }
}

test::HeadsetState failing_halfway()
{
    auto state = test::ready_headset();
    state.pull_fails_after = 1;
    state.pull_cut_bytes = 3;
    return state;
}

test::HeadsetState dying_by_signal()
{
    auto state = test::ready_headset();
    state.die_for = "pull";
    state.die_after = 21;
    return state;
}

// The tool died while the pull was writing: the earlier export aside, a
// log cut short and a folder of the pull's own in the export folder.
void cut_during_the_pull(const fs::path& export_dir, const fs::path& headset_folder)
{
    KeptExport(export_dir).set_aside();
    fs::create_directories(export_dir / "Performance" / "made by the pull");
    test::write_file(export_dir / "Performance" / test::FakeHeadset::log_name,
                     test::read_file(headset_folder / test::FakeHeadset::log_name).substr(0, 5));
    test::write_file(export_dir / "Performance" / "made by the pull" / "3.csv", "cut");
}

const std::string failed_halfway_record =
    "Export CSV: the pull of /sdcard/Performance into @export failed (adb: exit status 1); the earlier export "
    "was kept. adb said:\nadb: error: failed to copy '/sdcard/Performance/" + second_log +
    "' to '@export/Performance/" + second_log + "': remote Connection reset by peer";

INSTANTIATE_TEST_SUITE_P(
    Cases, Export,
    testing::Values(
        ExportCase{.name = "GoodPull", .headset = test::ready_headset, .left = Left::Pulled},
        ExportCase{.name = "PullFailsHalfway",
                   .headset = failing_halfway,
                   .notices = {{"Export CSV", export_failed}},
                   .logged = {failed_halfway_record}},
        ExportCase{.name = "PullEndsBySignal",
                   .headset = dying_by_signal,
                   .notices = {{"Export CSV", export_failed}},
                   .logged = {"Export CSV: the pull of /sdcard/Performance into @export failed (adb: signal 9); "
                              "the earlier export was kept. adb said:\n/sdcard/Performance/:"}},
        // The record says Connected, but the headset has gone: the check
        // sequence never reaches the pull.
        ExportCase{.name = "NoHeadset",
                   .headset = test::no_headset,
                   .pulls = 0,
                   .notices = {{"ADB", device_not_found}, {"Export CSV", export_failed}},
                   .logged = {"Export CSV: the pull of /sdcard/Performance into @export did not run, as the "
                              "check of the headset before it failed; the earlier export was kept"},
                   .opening = {"", device_not_found}},
        // Files sort before the held one, so some are aside when it fails.
        ExportCase{.name = "HeldCsvWithFilesAlreadySetAside",
                   .headset = test::ready_headset,
                   .held = true,
                   .pulls = 0,
                   .notices = {{"File", close_csv_file}},
                   .opened = false,
                   .logged = {"PermissionError: cannot set aside @export/z_held/2.csv"}},
        ExportCase{.name = "LeftoverThenGoodPull",
                   .headset = test::ready_headset,
                   .interrupted = cut_during_the_pull,
                   .left = Left::Pulled},
        ExportCase{.name = "LeftoverThenFailedPull",
                   .headset = failing_halfway,
                   .interrupted = cut_during_the_pull,
                   .notices = {{"Export CSV", export_failed}},
                   .logged = {failed_halfway_record}}),
    test::row_name);

// What an export cut off at any point leaves, settled by the next one (or the
// next start): the layout of the folder aside is the one its header tells.
enum class Cut { WhileSettingAside, DuringThePull, AfterThePullSucceeded, WhilePuttingBack };

struct SettleCase {
    const char* name;
    Cut cut;
    Left left;
};

class Settle : public ExportFixture, public testing::WithParamInterface<SettleCase> {};

// The headset's folder copied in, as a pull that went well leaves it.
void pull_whole(const fs::path& export_dir, const fs::path& headset_folder)
{
    fs::copy(headset_folder, export_dir / "Performance",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

TEST_P(Settle, PicksUpWhereTheExportStopped)
{
    const SettleCase& row = GetParam();
    const KeptExport kept(exported);
    const fs::path aside = kept.aside_dir();
    switch (row.cut) {
    case Cut::WhileSettingAside:
        // Two files went aside by hand, as the first two renames would.
        fs::create_directories(aside / "files" / "a");
        fs::create_directories(aside / "files" / "Performance");
        fs::rename(exported / "a" / "1.csv", aside / "files" / "a" / "1.csv");
        fs::rename(exported / "Performance" / "0-gone-performance.csv",
                   aside / "files" / "Performance" / "0-gone-performance.csv");
        break;
    case Cut::DuringThePull:
        cut_during_the_pull(exported, headset.performance_dir());
        break;
    case Cut::AfterThePullSucceeded:
        kept.set_aside();
        pull_whole(exported, headset.performance_dir());
        test::write_file(aside / "succeeded", "");
        break;
    case Cut::WhilePuttingBack:
        // The pull's files are gone and one kept file is back already.
        kept.set_aside();
        fs::remove(aside / "pulling");
        fs::rename(aside / "files" / "a" / "1.csv", exported / "a" / "1.csv");
        break;
    }
    ASSERT_TRUE(fs::exists(aside));

    KeptExport(exported).settle();

    EXPECT_EQ(tree_of(exported), row.left == Left::Earlier ? before : after_good_pull(before, headset.performance_dir()));
    EXPECT_FALSE(fs::exists(aside));
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, Settle,
    testing::Values(SettleCase{.name = "WhileSettingAside", .cut = Cut::WhileSettingAside, .left = Left::Earlier},
                    SettleCase{.name = "DuringThePull", .cut = Cut::DuringThePull, .left = Left::Earlier},
                    SettleCase{.name = "AfterThePullSucceeded",
                               .cut = Cut::AfterThePullSucceeded,
                               .left = Left::Pulled},
                    SettleCase{.name = "WhilePuttingBack", .cut = Cut::WhilePuttingBack, .left = Left::Earlier}),
    test::row_name);

TEST_F(ExportFixture, SettleWithNothingLeftTouchesNothing)
{
    KeptExport(exported).settle();
    EXPECT_EQ(tree_of(exported), before);
    EXPECT_EQ(user_dir_entries(), (std::vector<std::string>{"ExportCSV", "zarvo_performance_tools.log"}));
}

// A file put in a kept file's place meanwhile is never overwritten: the kept
// one stays aside, and the failure names both.
TEST_F(ExportFixture, SettleNeverOverwritesWhatIsInTheWay)
{
    const KeptExport kept(exported);
    kept.set_aside();
    fs::remove(kept.aside_dir() / "pulling");
    test::write_file(exported / "a" / "1.csv", "written meanwhile\n");

    EXPECT_THROW(kept.settle(), OSError);
    EXPECT_EQ(test::read_file(exported / "a" / "1.csv"), "written meanwhile\n");
    EXPECT_EQ(test::read_file(kept.aside_dir() / "files" / "a" / "1.csv"), before.at("a/1.csv"));
}

// The first export finds no export folder: a pull that fails leaves the
// folder it created, empty, and nothing of the pull's in it.
TEST_F(ExportFixture, FailedFirstExportLeavesAnEmptyExportFolder)
{
    fs::remove_all(exported);
    headset.set_state(failing_halfway());
    const auto window = open_window(false);
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;

    window->export_csv_files();

    EXPECT_TRUE(fs::is_directory(exported));
    EXPECT_EQ(tree_of(exported), Tree{});
    EXPECT_EQ(notices.notices(), (std::vector<Notice>{{"Export CSV", export_failed}}));
    // A failed pull still shows the folder, as a good one does.
    EXPECT_EQ(opener.runs(), std::vector<std::vector<std::string>>{{path_to_utf8(user_dir)}});
}

// A file held open ends the steps before anything stays aside: the window
// gives the "File" notice once its busy box is gone, and opens nothing.
TEST_F(ExportFixture, HeldFileGetsTheFileNoticeFromTheWindow)
{
    headset.set_state(test::ready_headset());
    if (!test::make_unremovable(exported / "z_held"))
        GTEST_SKIP() << "this file system cannot make a file unremovable";
    const auto window = open_window(false);
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;

    window->export_csv_files();
    test::undo_unremovable(exported / "z_held");

    EXPECT_EQ(tree_of(exported), before);
    EXPECT_EQ(notices.notices(), (std::vector<Notice>{{"File", close_csv_file}}));
    EXPECT_TRUE(opener.runs().empty());
    const auto records = home.error_log_messages();
    ASSERT_EQ(records.size(), 1u) << home.error_log_text();
    EXPECT_TRUE(records.front().starts_with("PermissionError: cannot set aside ")) << records.front();
}

#if !defined(_WIN32)
// Without the desktop's opener the export still pulls; the failed start of
// the opener is only written to the error log.
TEST_F(ExportFixture, MissingOpenerIsOnlyLogged)
{
    headset.set_state(test::ready_headset());
    fs::create_directory(home.path() / "bare");
    test::set_env("PATH", path_to_utf8(home.path() / "bare"));
    const auto window = open_window(false);
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;

    window->export_csv_files();

    EXPECT_EQ(tree_of(exported), after_good_pull(before, headset.performance_dir()));
    EXPECT_EQ(notices.notices(), std::vector<Notice>{});
    const auto records = home.error_log_messages();
    ASSERT_EQ(records.size(), 1u) << home.error_log_text();
    EXPECT_TRUE(records.front().starts_with("OSError: cannot run ")) << records.front();
    EXPECT_NE(records.front().find(" to show " + path_to_utf8(user_dir) + ": "), std::string::npos)
        << records.front();
}
#endif

// Notices of the export are in the user's language like every other.
TEST_F(ExportFixture, FailureNoticeInChinese)
{
    restart_core_services("zh_CN.UTF-8");
    headset.set_state(failing_halfway());
    const auto window = open_window(false);
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;

    window->export_csv_files();
    restart_core_services("en_US.UTF-8");

    EXPECT_EQ(notices.notices(),
              (std::vector<Notice>{
                  {"Export CSV", "导出失败：无法从Zarvo设备复制性能日志。已保留之前导出的文件。请检查USB连接后重试。\n"}}));
    EXPECT_EQ(tree_of(exported), before);
}

QProgressDialog* busy_box()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QProgressDialog*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

QPushButton* export_button(const ZarvoGraphWindow& window)
{
    for (auto* button : window.zarvo_app_graph->findChildren<QPushButton*>())
        if (button->text() == "Export CSV")
            return button;
    return nullptr;
}

// While the slow pull runs the user can neither dismiss the box nor reach
// the window; once the export has returned, the window takes input again.
TEST_F(ExportFixture, BusyBoxCannotBeDismissedAndTheWindowStaysBlocked)
{
    auto state = test::ready_headset();
    state.stall_for = "pull";
    state.stall_ms = 2000;
    headset.set_state(state);
    const auto window = open_window(false);
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;
    QPushButton* button = export_button(*window);
    ASSERT_NE(button, nullptr);

    struct Seen {
        bool box_shown = false;
        bool up_after_escape = false;
        bool up_after_close = false;
        bool up_after_clicks = false;
        QString title;
    } seen;
    QTimer::singleShot(500, [&] {
        QProgressDialog* box = busy_box();
        seen.box_shown = box != nullptr;
        if (!box)
            return;
        seen.title = box->windowTitle();
        QTest::keyClick(box, Qt::Key_Escape);
        seen.up_after_escape = box->isVisible();
        // The title-bar button and the window manager ask the same way.
        box->close();
        seen.up_after_close = box->isVisible();
        QTest::mouseClick(button, Qt::LeftButton);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QTest::keyClick(window->root, Qt::Key_Escape);
        seen.up_after_clicks = box->isVisible();
    });

    window->export_csv_files();

    EXPECT_TRUE(seen.box_shown);
    EXPECT_EQ(seen.title, "Export CSV");
    EXPECT_TRUE(seen.up_after_escape);
    EXPECT_TRUE(seen.up_after_close);
    EXPECT_TRUE(seen.up_after_clicks);
    EXPECT_EQ(busy_box(), nullptr);
    // The clicks and keys reached nothing: one export, one pull.
    EXPECT_EQ(pulls().size(), 1u);
    EXPECT_EQ(opener.runs().size(), 1u);

    headset.set_state(test::ready_headset());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pulls().size(), 2u);
    EXPECT_EQ(opener.runs().size(), 2u);
    EXPECT_EQ(tree_of(exported), after_good_pull(before, headset.performance_dir()));
}

// ---- Failures of the file system, and a second export into one folder ----

const std::string export_failed_kept = "The export failed: %1. The earlier export was kept.\n";
const std::string no_space_left =
    "The export failed: there is no space left on the drive of the export folder %1. The earlier export was "
    "kept. Free some space on that drive, then export again.\n";
const std::string folder_locked =
    "Another export into %1 is running. Nothing was changed. Wait until it has ended, then export again.\n";

std::string with_marks(std::string text, std::initializer_list<std::string> values)
{
    int number = 1;
    for (const std::string& value : values) {
        const std::string mark = "%" + std::to_string(number++);
        text.replace(text.find(mark), mark.size(), value);
    }
    return text;
}

// Renames fail as across file systems, or as a failing drive.
void rename_across_disks(const fs::path&, const fs::path&, std::error_code& code)
{
    code = std::make_error_code(std::errc::cross_device_link);
}

void rename_io_error(const fs::path&, const fs::path&, std::error_code& code)
{
    code = std::make_error_code(std::errc::io_error);
}

test::HeadsetState out_of_space()
{
    auto state = failing_halfway();
    state.pull_no_space = true;
    return state;
}

struct DiskCase {
    const char* name;
    test::HeadsetState (*headset)();
    ExportRename rename = nullptr;
    Left left = Left::Earlier;
    std::size_t pulls = 1;
    // "@export" stands for the export folder, "@first" for the first file
    // set aside and "@aside" for its place aside.
    std::vector<Notice> notices = {};
    bool opened = true;
    std::vector<std::string> logged = {};
};

class DiskFailure : public ExportFixture, public testing::WithParamInterface<DiskCase> {
protected:
    void TearDown() override
    {
        set_export_rename(nullptr);
        ExportFixture::TearDown();
    }
};

std::string filled_row(std::string text, const fs::path& export_dir)
{
    const fs::path first = fs::path("Performance") / "0-gone-performance.csv";
    const fs::path aside = export_dir.parent_path() / ".ExportCSV-kept" / "files";
    const std::pair<std::string, fs::path> marks[] = {{"@first", export_dir / first}, {"@aside", aside / first}};
    for (const auto& [mark, value] : marks)
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.replace(at, mark.size(), path_to_utf8(value));
    return filled(text, export_dir);
}

TEST_P(DiskFailure, KeepsTheEarlierExportAndSaysWhatFailed)
{
    const DiskCase& row = GetParam();
    headset.set_state(row.headset());
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;
    set_export_rename(row.rename);

    const bool opened = export_without_window();

    EXPECT_EQ(tree_of(exported),
              row.left == Left::Earlier ? before : after_good_pull(before, headset.performance_dir()));
    EXPECT_EQ(user_dir_entries(), (std::vector<std::string>{"ExportCSV", "zarvo_performance_tools.log"}));
    std::vector<Notice> expected;
    for (const auto& notice : row.notices)
        expected.push_back({notice.title, filled_row(notice.text, exported)});
    EXPECT_EQ(notices.notices(), expected);
    EXPECT_EQ(opened, row.opened);
    EXPECT_EQ(pulls().size(), row.pulls);
    const auto records = home.error_log_messages();
    if (row.logged.empty()) {
        EXPECT_EQ(home.error_log_text(), "");
    }
    for (const auto& wanted : row.logged) {
        const std::string start = filled_row(wanted, exported);
        EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                                [&](const std::string& record) { return record.starts_with(start); }))
            << "no record starts with:\n" << start << "\nthe error log:\n" << home.error_log_text();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskFailure,
    testing::Values(
        // An export folder on another disk than the folder aside: every file
        // is copied aside and back.
        DiskCase{.name = "AcrossDisksGoodPull",
                 .headset = test::ready_headset,
                 .rename = rename_across_disks,
                 .left = Left::Pulled},
        DiskCase{.name = "AcrossDisksFailedPull",
                 .headset = failing_halfway,
                 .rename = rename_across_disks,
                 .notices = {{"Export CSV", export_failed}},
                 .logged = {failed_halfway_record}},
        // Any other failure of the move stops the export before the pull
        // and says what failed, on which file.
        DiskCase{.name = "MoveFails",
                 .headset = test::ready_headset,
                 .rename = rename_io_error,
                 .pulls = 0,
                 .notices = {{"Export CSV", with_marks(export_failed_kept,
                                                       {"cannot set aside @first to @aside: Input/output error"})}},
                 .opened = false,
                 .logged = {"OSError: cannot set aside @first to @aside: Input/output error"}},
        // The drive fills during the pull: the notice says so, and the record,
        // written once the pull's files are gone, is there.
        DiskCase{.name = "DriveFull",
                 .headset = out_of_space,
                 .notices = {{"Export CSV", with_marks(no_space_left, {"@export"})}},
                 .logged = {"Export CSV: the pull of /sdcard/Performance into @export failed (adb: exit status 1); "
                            "the earlier export was kept. adb said:\nadb: error: cannot write '@export/Performance/" +
                            second_log + "': No space left on device"}}),
    test::row_name);

// Copies across file systems cut off at each point: a whole copy aside whose
// original was not yet removed (the file twice), a copy aside not yet renamed
// into place, and a copy back not yet renamed into place. The next settle
// leaves the earlier export as it was, and no passing name behind.
TEST_F(ExportFixture, SettleAfterCutCopiesKeepsOneOfEachFile)
{
    const KeptExport kept(exported);
    const fs::path files = kept.aside_dir() / "files";
    fs::create_directories(files / "a");
    fs::copy_file(exported / "a" / "1.csv", files / "a" / "1.csv");
    fs::create_directories(files / "Performance" / "old");
    test::write_file(files / "Performance" / "old" / "0-deep-performance.csv.zarvo-part", "de");
    fs::create_directories(files / "z_held");
    fs::rename(exported / "z_held" / "2.csv", files / "z_held" / "2.csv");
    test::write_file(exported / "z_held" / "2.csv.zarvo-part", "held by");

    kept.settle();

    EXPECT_EQ(tree_of(exported), before);
    EXPECT_FALSE(fs::exists(kept.aside_dir()));
}

// Fails the moves out of the folder aside, and only those.
void put_back_fails(const fs::path& from, const fs::path& to, std::error_code& code)
{
    if (path_to_utf8(from).find(".ExportCSV-kept") != std::string::npos)
        code = std::make_error_code(std::errc::io_error);
    else
        fs::rename(from, to, code);
}

// A home folder whose name holds a mark ("100%2off") comes out whole in the
// notice that names two folders, the first of them inside the first value.
TEST_F(ExportFixture, FolderNamesHoldingMarksComeOutWhole)
{
    const fs::path odd_home = home.path() / "100%2off";
    fs::create_directory(odd_home);
    test::set_env("HOME", path_to_utf8(odd_home));
    const fs::path odd_export = odd_home / "ZarvoPerformanceData" / "ExportCSV";
    fs::create_directories(odd_export);
    test::write_earlier_export(odd_export);
    headset.set_state(out_of_space());
    const auto window = open_window(false);
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;
    set_export_rename(put_back_fails);

    window->export_csv_files();
    set_export_rename(nullptr);

    const std::string expected = "The export failed: no space left on the drive of " + path_to_utf8(odd_export) +
                                 ". The earlier export is kept in " +
                                 path_to_utf8(odd_home / "ZarvoPerformanceData" / ".ExportCSV-kept") +
                                 " and is put back at the next export or start of the tool.\n";
    EXPECT_EQ(notices.notices(), (std::vector<Notice>{{"Export CSV", expected}}));
}

// Another export holds the folder (another copy of the tool, say): this one
// touches nothing and says so.
TEST_F(ExportFixture, LockedFolderChangesNothing)
{
    headset.set_state(test::ready_headset());
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;
    const ExportFolderLock other(exported);
    ASSERT_FALSE(other.busy());

    const bool opened = export_without_window();

    EXPECT_EQ(tree_of(exported), before);
    EXPECT_EQ(notices.notices(),
              (std::vector<Notice>{{"Export CSV", with_marks(folder_locked, {path_to_utf8(exported)})}}));
    EXPECT_EQ(pulls().size(), 0u);
    EXPECT_FALSE(opened);
    const auto records = home.error_log_messages();
    ASSERT_EQ(records.size(), 1u) << home.error_log_text();
    EXPECT_EQ(records.front(), "Export CSV: another export holds " + path_to_utf8(user_dir / ".ExportCSV.lock") +
                                   "; nothing was changed");
}

// The lock is held from before the first file goes aside to after the last
// comes back or goes: a start meanwhile (which settles what a crash left)
// leaves the running export's files alone. Once done, the lock file is gone.
TEST_F(ExportFixture, FolderIsLockedForTheWholeExport)
{
    auto state = failing_halfway();
    state.stall_for = "pull";
    state.stall_ms = 1500;
    headset.set_state(state);
    const auto window = open_window(false);
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;
    const KeptExport kept(exported);

    struct Seen {
        bool busy = false;
        bool aside_kept = false;
    } seen;
    QTimer::singleShot(500, [&] {
        seen.busy = ExportFolderLock(exported).busy();
        settle_interrupted_export();
        seen.aside_kept =
            fs::exists(kept.aside_dir() / "files" / "a" / "1.csv") && !fs::exists(exported / "a" / "1.csv");
    });

    window->export_csv_files();

    EXPECT_TRUE(seen.busy);
    EXPECT_TRUE(seen.aside_kept);
    EXPECT_EQ(tree_of(exported), before);
    EXPECT_FALSE(fs::exists(user_dir / ".ExportCSV.lock"));
    EXPECT_FALSE(ExportFolderLock(exported).busy());
}

// What a power cut or a crash leaves in the lock's place names no running
// export: whatever it holds and however old, the export takes it over.
struct DamagedExportLockCase {
    const char* name;
    std::string content;
    bool hour_old = false;
};

class DamagedExportLock : public ExportFixture, public testing::WithParamInterface<DamagedExportLockCase> {};

TEST_P(DamagedExportLock, IsTakenOverAndTheExportRuns)
{
    const DamagedExportLockCase& row = GetParam();
    const fs::path lock = user_dir / ".ExportCSV.lock";
    test::write_file(lock, row.content);
    if (row.hour_old)
        fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::hours(1));
    headset.set_state(test::ready_headset());
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;

    export_without_window();

    EXPECT_EQ(tree_of(exported), after_good_pull(before, headset.performance_dir()));
    EXPECT_EQ(notices.notices(), std::vector<Notice>{});
    EXPECT_EQ(pulls().size(), 1u);
    EXPECT_FALSE(fs::exists(lock));
}

std::string export_lock_bytes()
{
    std::string bytes;
    for (int at = 0; at < 300; ++at)
        bytes += static_cast<char>((at * 53 + 7) % 256);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Contents, DamagedExportLock,
    testing::Values(DamagedExportLockCase{.name = "Empty", .content = ""},
                    DamagedExportLockCase{.name = "EmptyAndAnHourOld", .content = "", .hour_old = true},
                    DamagedExportLockCase{.name = "Zeros", .content = std::string(4096, '\0')},
                    DamagedExportLockCase{.name = "RandomBytes", .content = export_lock_bytes(), .hour_old = true}),
    test::row_name);

// What cannot be taken over is named, with what to do, and nothing changes.
struct BlockedExportLockCase {
    const char* name;
    bool folder;  // a folder in the lock's place, else a file that may not be changed
    const char* locale;
    const char* text;  // "%1": the lock's path
};

class BlockedExportLock : public ExportFixture, public testing::WithParamInterface<BlockedExportLockCase> {};

TEST_P(BlockedExportLock, NamesTheLockAndChangesNothing)
{
    const BlockedExportLockCase& row = GetParam();
    const fs::path lock = user_dir / ".ExportCSV.lock";
    if (row.folder) {
        fs::create_directory(lock);
    } else {
        test::write_file(lock, "");
        if (!test::make_unremovable(lock))
            GTEST_SKIP() << "this file system cannot make a file unremovable";
    }
    restart_core_services(row.locale);
    headset.set_state(test::ready_headset());
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;

    export_without_window();
    restart_core_services("en_US.UTF-8");
    if (!row.folder)
        test::undo_unremovable(lock);

    EXPECT_EQ(tree_of(exported), before);
    EXPECT_EQ(notices.notices(),
              (std::vector<Notice>{{"Export CSV", with_marks(row.text, {path_to_utf8(lock)}) + "\n"}}));
    EXPECT_EQ(pulls().size(), 0u);
    const auto records = home.error_log_messages();
    ASSERT_FALSE(records.empty());
    EXPECT_NE(records.back().find(path_to_utf8(lock)), std::string::npos) << records.back();
}

constexpr const char* export_lock_blocked =
    "The export failed: the lock %1 that keeps two exports from writing into one folder cannot be taken: a "
    "folder, or a file that may not be changed, is in its place. Remove it (or make it writable), then export "
    "again. Nothing was changed.";

INSTANTIATE_TEST_SUITE_P(
    InTheWay, BlockedExportLock,
    testing::Values(BlockedExportLockCase{.name = "Folder",
                                          .folder = true,
                                          .locale = "en_US.UTF-8",
                                          .text = export_lock_blocked},
                    BlockedExportLockCase{.name = "ImmutableFile",
                                          .folder = false,
                                          .locale = "en_US.UTF-8",
                                          .text = export_lock_blocked},
                    BlockedExportLockCase{.name = "FolderInChinese",
                                          .folder = true,
                                          .locale = "zh_CN.UTF-8",
                                          .text = "导出失败：无法获取防止两个导出同时写入同一文件夹的锁文件 %1："
                                                  "该位置是一个文件夹，或是一个不允许修改的文件。"
                                                  "请将其删除（或使其可写），然后再导出。未做任何更改。"}),
    test::row_name);

// Two accounts whose "ExportCSV" links lead to one shared folder export into
// the same files: the lock lies beside that folder, so the second waits its
// turn instead of taking the first one's files for its own.
TEST_F(ExportFixture, SharedFolderBehindTwoLinksIsLockedOnce)
{
    const test::TempDir shared_place("zarvo-shared");
    const fs::path shared = shared_place.path() / "team_exports";
    fs::rename(exported, shared);
    fs::create_directory_symlink(shared, exported);
    const test::TempDir other_account("zarvo-account");  // the other account's user data directory
    const fs::path other_link = other_account.path() / "ExportCSV";
    fs::create_directory_symlink(shared, other_link);
    headset.set_state(test::ready_headset());
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;
    const ExportFolderLock other(other_link);
    ASSERT_FALSE(other.busy());
    EXPECT_EQ(other.path(), fs::canonical(shared.parent_path()) / ".team_exports.lock");

    export_without_window();

    EXPECT_EQ(tree_of(shared), before);
    EXPECT_EQ(notices.notices(),
              (std::vector<Notice>{{"Export CSV", with_marks(folder_locked, {path_to_utf8(exported)})}}));
    EXPECT_EQ(pulls().size(), 0u) << home.error_log_text();
    EXPECT_FALSE(fs::exists(user_dir / ".ExportCSV.lock"));
}

// The export's own notices are in the user's language too.
struct ChineseCase {
    const char* name;
    test::HeadsetState (*headset)();
    bool locked = false;
    const char* text;  // "%1": the export folder
};

class ChineseNotice : public ExportFixture, public testing::WithParamInterface<ChineseCase> {};

TEST_P(ChineseNotice, NamesTheFolder)
{
    const ChineseCase& row = GetParam();
    restart_core_services("zh_CN.UTF-8");
    headset.set_state(row.headset());
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;
    std::optional<ExportFolderLock> other;
    if (row.locked)
        other.emplace(exported);

    export_without_window();
    restart_core_services("en_US.UTF-8");

    EXPECT_EQ(notices.notices(),
              (std::vector<Notice>{{"Export CSV", with_marks(row.text, {path_to_utf8(exported)}) + "\n"}}));
    EXPECT_EQ(tree_of(exported), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChineseNotice,
    testing::Values(ChineseCase{.name = "DriveFull",
                                .headset = out_of_space,
                                .text = "导出失败：导出文件夹 %1 所在的磁盘已没有剩余空间。已保留之前导出的文件。"
                                        "请在该磁盘上释放一些空间后再导出。"},
                    ChineseCase{.name = "FolderLocked",
                                .headset = test::ready_headset,
                                .locked = true,
                                .text = "另一个导出正在写入 %1。未做任何更改。请等它结束后再导出。"}),
    test::row_name);

// ---- Two processes exporting into one folder ---------------------------------

// Set in the second process of the race: the home whose export folder the
// first process is exporting into.
constexpr const char* race_home_variable = "ZARVO_TEST_RACE_HOME";

struct RaceCase {
    const char* name;
    test::HeadsetState (*first)();  // the first export's headset: its pull is slow
    Left left;
};

class Race : public ExportFixture, public testing::WithParamInterface<RaceCase> {};

test::HeadsetState slow(test::HeadsetState state)
{
    state.stall_for = "pull";
    state.stall_ms = 5000;
    return state;
}

test::HeadsetState slow_good_pull()
{
    return slow(test::ready_headset());
}

test::HeadsetState slow_failing_pull()
{
    return slow(failing_halfway());
}

// The first export runs in this process; while its pull is slow, a second
// process exports into the same folder with a pull that would fail. The
// second touches nothing and says only that; the first ends as it would
// alone, with nothing of the second's in the folder.
TEST_P(Race, SecondExportIntoTheFolderChangesNothing)
{
    const RaceCase& row = GetParam();
    headset.set_state(row.first());
    const auto window = open_window(false);
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(race_home_variable, QString::fromStdString(path_to_utf8(home.path())));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    QTimer starter;
    QObject::connect(&starter, &QTimer::timeout, [&] {
        if (pulls().empty())
            return;
        starter.stop();
        second.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_also_run_disabled_tests",
                      "--gtest_filter=ExportFixture.DISABLED_SecondProcessOfTheRace"});
    });
    starter.start(20);

    window->export_csv_files();
    ASSERT_FALSE(starter.isActive()) << "the first export's pull never started";
    if (second.state() != QProcess::NotRunning)
        second.waitForFinished(60000);
    const std::string said = second.readAll().toStdString();

    EXPECT_EQ(second.exitCode(), 0) << said;
    EXPECT_NE(said.find("[       OK ] ExportFixture.DISABLED_SecondProcessOfTheRace"), std::string::npos) << said;
    EXPECT_EQ(tree_of(exported),
              row.left == Left::Earlier ? before : after_good_pull(before, headset.performance_dir()));
    const std::vector<Notice> told = {{"Export CSV", export_failed}};
    EXPECT_EQ(notices.notices(), row.left == Left::Earlier ? told : std::vector<Notice>{});
    EXPECT_EQ(pulls().size(), 1u);
    EXPECT_FALSE(fs::exists(user_dir / ".ExportCSV-kept"));
    EXPECT_FALSE(fs::exists(user_dir / ".ExportCSV.lock"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Race,
    testing::Values(RaceCase{.name = "FirstSucceeds", .first = slow_good_pull, .left = Left::Pulled},
                    RaceCase{.name = "FirstFails", .first = slow_failing_pull, .left = Left::Earlier}),
    test::row_name);

// The second process of the race above, which alone runs it (hence disabled
// in every other run: alone it has nothing to race).
TEST_F(ExportFixture, DISABLED_SecondProcessOfTheRace)
{
    const char* race_home = std::getenv(race_home_variable);
    if (!race_home)
        GTEST_SKIP() << "runs only as the second process of Race.SecondExportIntoTheFolderChangesNothing";
    test::set_env("HOME", std::string(race_home));
    restart_core_services("en_US.UTF-8");
    headset.set_state(failing_halfway());
    const auto window = open_window(false);
    get_device().device_connect_status = ZARVO_DEVICE_STATUS::Connected;
    const fs::path race_export = fs::path(race_home) / "ZarvoPerformanceData" / "ExportCSV";

    window->export_csv_files();

    EXPECT_EQ(notices.notices(),
              (std::vector<Notice>{{"Export CSV", with_marks(folder_locked, {path_to_utf8(race_export)})}}));
    const auto calls = headset.calls();
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const test::Args& call) { return call[1] == "pull"; }));
    EXPECT_EQ(opener.runs().size(), 0u);
}

}  // namespace
}  // namespace zarvo
