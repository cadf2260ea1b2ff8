/*
 * Tests the live parts of the graph window against a simulated headset: the device poller that
 * picks the running app, the chart updater that re-reads the shown app's log, the app combo box,
 * and the switch between the live view and the inspect view. The Live fixture writes logs into the
 * headset's performance folder or straight into the local store and edits the headset's running
 * activities. Most tests open a window and drive poll_device or chart_pass by hand, then read the
 * combo box, the labels and which chart cells are drawn. Many rules are tables of named rows run
 * through one test body. The last tests open the window with true and wait for the display to
 * change by itself.
 */
#include "support/window_fixture.h"

#include "Graph/chart_canvas.h"
#include "support/named_rows.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QTabWidget>
#include <qcustomplot.h>

#include <optional>
#include <regex>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;
using test::WindowFixture;

// Twenty column names, in the same order as the fields that row() writes.
constexpr const char* header = "timeStamp,fps,cpu,gpu,w,h,rate,invalid,frame,system,cpuframe,foveation,"
                               "singlepass,cpuutil,gpuutil,used,available,cputemp,gputemp,sdk\n";

// A log row whose fields all derive from `i`, so a label tells which row it shows.
std::string row(int i)
{
    // Every field that a label or a test checks comes from i. For example, row(4) has time stamp
    // 1004, fps 64, CPU temperature 41.4, GPU temperature 43.5 and SDK 1.2.4, and row(2) has fps
    // 62.
    return std::to_string(1000 + i) + "," + std::to_string(60 + i % 13) + ",2,3,1440,1584,72,0,13,4,9,1,1," +
           std::to_string(30 + i % 50) + ",40,2100,3900,41." + std::to_string(i % 10) + ",43.5,1.2." +
           std::to_string(i) + "\n";
}

// The header, then rows 0 to rows-1, so the last row is row(rows-1). log_of(5) ends with SDK
// 1.2.4, log_of(7) with 1.2.6 and log_of(9) with 1.2.8, which is what the SDK label shows after
// each of them is read.
std::string log_of(int rows)
{
    std::string text = header;
    for (int i = 0; i < rows; ++i)
        text += row(i);
    return text;
}

// Sample k has fps 1000+k, so the fps label tells which sample is shown: index 37 shows "1037".
// Every other field keeps ZarvoData's default except the CPU temperature.
std::vector<ZarvoData> samples(int n)
{
    std::vector<ZarvoData> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        out[static_cast<std::size_t>(i)].fps = 1000 + i;
        out[static_cast<std::size_t>(i)].cpu_temperature = Temperature::real(40.0);
    }
    return out;
}

// Writes logs, activities and headset state that the window under test then finds through its
// poller and updater.
class Live : public WindowFixture {
protected:
    // Puts logs for the given apps into the headset's performance folder.
    void headset_logs(const std::vector<std::pair<std::string, int>>& apps)
    {
        // Clearing the folder first makes each call leave exactly the listed apps, whatever an
        // earlier call wrote.
        fs::remove_all(headset.performance_dir());
        fs::create_directories(headset.performance_dir());
        for (const auto& [app, rows] : apps)
            test::write_file(headset.performance_dir() / ("1662357787-" + app + "-performance.csv"), log_of(rows));
    }
    // Puts a log straight into the local store, as a pull would.
    void store_log(const std::string& app, const std::string& text)
    {
        // The store may not exist yet when no pull has happened.
        fs::create_directories(store());
        test::write_file(store() / ("1662357787-" + app + "-performance.csv"), text);
    }
    void running(const std::string& activities)
    {
        // The state is copied and written back so that only the activities change and the model
        // and the other properties stay.
        auto state = headset.state();
        state.activities = activities;
        headset.set_state(state);
    }
    // The combo box's current text is the app the window shows.
    static std::string combo_text(const ZarvoGraphWindow& w) { return w.combox->currentText().toStdString(); }
};

// --- the device poller -----------------------------------------------------

TEST_F(Live, PollerSelectsTheRunningAppOnceAndLeavesTheUsersPick)
{
    // A ready headset is needed for the poller to list logs and read activities at all.
    headset.set_state(test::ready_headset());
    headset_logs({{"alpha", 3}, {"beta", 3}});
    running("mResumedActivity: ActivityRecord{1 u0 beta/.Main t12} Run");
    const auto window = open_window(false);
    // The first pass lists both logs and selects beta, because beta's name occurs in the
    // activities.
    window->device_poller.poll_device();
    EXPECT_EQ(window->combox->count(), 2);
    EXPECT_EQ(combo_text(*window), "beta");
    EXPECT_EQ(window->device_poller.current_select_app, "beta");

    // The user picks alpha; beta goes on running and is not selected again.
    window->combox->setEditText("alpha");
    window->combox_callback(0);
    // The inspect view is turned on before the second pass so the test can check that the pass
    // leaves it alone.
    window->click_graph = true;
    // Beta still runs, but it is already the poller's last selection, so this pass must neither
    // reselect it nor leave the inspect view.
    window->device_poller.poll_device();
    EXPECT_EQ(combo_text(*window), "alpha");
    EXPECT_TRUE(window->click_graph);
}

struct SelectionCase {
    const char* name;
    std::vector<std::pair<std::string, int>> logs;
    std::string activities;
    // "*" is resolved after the pass from window->names, so a row does not depend on the order in
    // which logs are listed.
    std::string selected;  // the combo box text after a pass; "*" for the last app listed
};

class Selection : public Live, public testing::WithParamInterface<SelectionCase> {};

TEST_P(Selection, AfterEveryPass)
{
    const auto& c = GetParam();
    headset.set_state(test::ready_headset());
    headset_logs(c.logs);
    running(c.activities);
    const auto window = open_window(false);
    // The second pass checks that the choice is stable: a pass that finds the same app again
    // changes nothing, even in the inspect view.
    for (int pass = 0; pass < 2; ++pass) {
        window->click_graph = true;
        window->device_poller.poll_device();
        // For example, in BothRunningLastListedWins the expected text is whichever of alpha and
        // beta the window lists last.
        const std::string expected = c.selected == "*" ? window->names.get()->back() : c.selected;
        EXPECT_EQ(combo_text(*window), expected) << "pass " << pass;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rule, Selection,
    testing::Values(
        // Both run: the last one listed is selected.
        SelectionCase{"BothRunningLastListedWins", {{"alpha", 2}, {"beta", 2}}, "alpha/.A Run\nbeta/.B Run", "*"},
        SelectionCase{"SubstringMatch", {{"alpha", 2}}, "com.x/alphabet.Main Run", "alpha"},
        // The empty app name occurs in every text: it runs whenever anything does.
        SelectionCase{"EmptyNamedAppAlwaysRuns", {{"", 2}, {"alpha", 2}}, "alpha/.A Run", "*"},
        SelectionCase{"NothingRuns", {{"alpha", 2}}, "com.other/.Main Run", ""},
        SelectionCase{"NoLogs", {}, "alpha/.A Run", ""}),
    test::row_name);

struct PickCase {
    const char* name;
    std::vector<std::string> names;
    std::string running;
    // The poller's last selection. An empty name here is the default, and it equals an empty-named
    // app.
    std::string current{};                // the poller's last selection
    // An empty optional means the call proposes no change. A string is the app the poller should
    // switch to.
    std::optional<std::string> chosen{};  // nothing: the pass changes nothing
};

class Pick : public testing::TestWithParam<PickCase> {};

TEST_P(Pick, SelectsOnlyANewEndOfThePass)
{
    const auto& c = GetParam();
    // Across these rows, the result is the last listed name that occurs in the running text as a
    // substring, and only when it differs from current. NameInsideAnotherListedLast shows this:
    // both names occur, com.x.game is listed last, and it differs from com.x.game.vr, so it is
    // chosen.
    EXPECT_EQ(running_app_to_select(c.names, c.running, c.current), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, Pick,
    testing::Values(
        PickCase{.name = "OneRunsFirstTime", .names = {"alpha", "beta"}, .running = "beta/.Main Run", .chosen = "beta"},
        PickCase{.name = "OneRunsAlreadySelected",
                 .names = {"alpha", "beta"},
                 .running = "beta/.Main Run",
                 .current = "beta"},
        PickCase{.name = "AnotherStarts",
                 .names = {"alpha", "beta"},
                 .running = "alpha/.Main Run",
                 .current = "beta",
                 .chosen = "alpha"},
        PickCase{.name = "SubstringOfAnActivity",
                 .names = {"alpha"},
                 .running = "com.x/alphabet.Main Run",
                 .chosen = "alpha"},
        PickCase{.name = "CaseMatters", .names = {"Alpha"}, .running = "alpha/.Main Run"},
        PickCase{.name = "NameInsideAnotherFirstTime",
                 .names = {"com.x.game", "com.x.game.vr"},
                 .running = "com.x.game.vr/.Main Run",
                 .chosen = "com.x.game.vr"},
        PickCase{.name = "NameInsideAnotherSettled",
                 .names = {"com.x.game", "com.x.game.vr"},
                 .running = "com.x.game.vr/.Main Run",
                 .current = "com.x.game.vr"},
        PickCase{.name = "NameInsideAnotherListedLast",
                 .names = {"com.x.game.vr", "com.x.game"},
                 .running = "com.x.game.vr/.Main Run",
                 .current = "com.x.game.vr",
                 .chosen = "com.x.game"},
        // The empty name occurs in every text: it matches whatever runs.
        PickCase{.name = "EmptyNameBeforeTheRunningApp",
                 .names = {"", "alpha"},
                 .running = "alpha/.A Run",
                 .current = "alpha"},
        PickCase{.name = "EmptyNameAloneAfterAnother",
                 .names = {"", "beta"},
                 .running = "com.other/.Main Run",
                 .current = "beta",
                 .chosen = ""},
        PickCase{.name = "EmptyNameAloneSettled", .names = {"", "beta"}, .running = "com.other/.Main Run"},
        PickCase{.name = "NothingRuns", .names = {"alpha"}, .running = "com.other/.Main Run", .current = "alpha"},
        PickCase{.name = "NoHeadset", .names = {"alpha"}, .running = ""}),
    test::row_name);

// Two passes of the real poller against the headset; between them the user
// clicks a chart (the inspect view) and may pick an app.
struct HoldCase {
    const char* name;
    std::vector<std::pair<std::string, int>> logs;
    std::string running;
    // When set, the activities are replaced after the first pass, so the second pass sees another
    // app start.
    std::optional<std::string> running_later{};  // the activities at the second pass
    // An app name the user picks from the box between the two passes. It must be listed, or the
    // test stops.
    std::optional<std::string> user_pick{};
    std::string shown;  // the combo box text after the second pass; "*" for the last app listed
    // Whether the inspect view is still on after the second pass. By these rows it ends only when
    // the pass selects a different app or there is nothing to show.
    bool inspect_holds;
};

class Hold : public Live, public testing::WithParamInterface<HoldCase> {};

TEST_P(Hold, SecondPass)
{
    const auto& c = GetParam();
    headset.set_state(test::ready_headset());
    headset_logs(c.logs);
    running(c.running);
    const auto window = open_window(false);
    // The first pass runs in the live view and makes the initial selection.
    window->device_poller.poll_device();
    if (c.running_later)
        running(*c.running_later);
    if (c.user_pick) {
        // findText returns -1 for a missing entry, which is why the ASSERT stops the row before an
        // invalid index is used.
        const int entry = window->combox->findText(QString::fromStdString(*c.user_pick));
        ASSERT_GE(entry, 0);
        window->combox->setCurrentIndex(entry);
        // The signal is emitted by hand because setCurrentIndex alone does not emit activated, and
        // the window reacts to activated as it would to a user choice.
        emit window->combox->activated(entry);
    }
    // The user clicks a chart between the passes, so the second pass starts in the inspect view.
    window->click_graph = true;

    window->device_poller.poll_device();
    const std::string expected = c.shown == "*" ? window->names.get()->back() : c.shown;
    EXPECT_EQ(combo_text(*window), expected);
    EXPECT_EQ(window->click_graph, c.inspect_holds);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, Hold,
    testing::Values(
        HoldCase{.name = "OneRunsUsersPickStays",
                 .logs = {{"alpha", 2}, {"beta", 2}},
                 .running = "beta/.Main Run",
                 .user_pick = "alpha",
                 .shown = "alpha",
                 .inspect_holds = true},
        HoldCase{.name = "BothRunning",
                 .logs = {{"alpha", 2}, {"beta", 2}},
                 .running = "alpha/.A Run\nbeta/.B Run",
                 .shown = "*",
                 .inspect_holds = true},
        HoldCase{.name = "BothRunningUsersPickStays",
                 .logs = {{"alpha", 2}, {"beta", 2}},
                 .running = "alpha/.A Run\nbeta/.B Run",
                 .user_pick = "alpha",
                 .shown = "alpha",
                 .inspect_holds = true},
        HoldCase{.name = "NameInsideAnother",
                 .logs = {{"com.x.game", 2}, {"com.x.game.vr", 2}},
                 .running = "com.x.game.vr/.Main Run",
                 .shown = "*",
                 .inspect_holds = true},
        HoldCase{.name = "EmptyNamedLog",
                 .logs = {{"", 2}, {"alpha", 2}},
                 .running = "alpha/.A Run",
                 .shown = "*",
                 .inspect_holds = true},
        HoldCase{.name = "AnotherAppStarts",
                 .logs = {{"alpha", 2}, {"beta", 2}},
                 .running = "beta/.Main Run",
                 .running_later = "alpha/.Main Run",
                 .shown = "alpha",
                 .inspect_holds = false},
        HoldCase{.name = "NoLogs", .logs = {}, .running = "alpha/.A Run", .shown = "", .inspect_holds = false}),
    test::row_name);

TEST_F(Live, DeviceTabFollowsTheHeadsetOnlyWhileShown)
{
    headset.set_state(test::ready_headset());
    const auto window = open_window(false);
    // Tab 0 is the device tab. The poller refreshes its labels only while this tab is current.
    window->tab_parent->setCurrentIndex(0);
    window->device_poller.poll_device();
    EXPECT_EQ(window->device_connect_lable->text(), "Connected");
    EXPECT_EQ(window->device_name_lable->text().toStdString(), headset.state().properties.at("ro.product.model"));

    // The headset goes away while another tab is shown.
    headset.set_state(test::no_headset());
    window->tab_parent->setCurrentIndex(1);
    window->device_poller.poll_device();
    // The hidden tab keeps its last text, and the stored device name is not cleared either.
    EXPECT_EQ(window->device_connect_lable->text(), "Connected");  // hidden: not refreshed
    EXPECT_FALSE(get_device().device_name.get().empty());          // nor reset

    // Showing the tab again makes the next pass show the lost headset and blank every device
    // field.
    window->tab_parent->setCurrentIndex(0);
    window->device_poller.poll_device();
    EXPECT_EQ(window->device_connect_lable->text(), "Disconnected");
    EXPECT_EQ(window->device_name_lable->text(), "");
    EXPECT_EQ(window->device_serial_number_lable->text(), "");
    EXPECT_EQ(window->device_system_version_lable->text(), "");
}

TEST_F(Live, AMisnamedLogDoesNotStopThePoller)
{
    headset.set_state(test::ready_headset());
    headset_logs({{"alpha", 2}});
    // This log name lacks the prefix-app-suffix shape. The poller must still list alpha and select
    // it rather than stop on this file.
    test::write_file(headset.performance_dir() / "performance.csv", log_of(1));
    running("alpha/.A Run");
    const auto window = open_window(false);
    window->device_poller.poll_device();
    EXPECT_EQ(combo_text(*window), "alpha");
}

// --- the chart updater ------------------------------------------------------

TEST_F(Live, NoAppsShowsTheDefaultRecord)
{
    const auto window = open_window(false);
    // With no app listed, the pass falls back to a default record. The SDK label then has an empty
    // version and the numeric labels read "0".
    window->chart_updater.chart_pass();
    EXPECT_EQ(window->sdk_version_label->text(), "SDK Version : ");
    for (QLabel* label : {window->fps_label, window->cpu_temperature_label, window->gpu_temperature_label,
                          window->single_pass_label, window->available_memory_label})
        EXPECT_EQ(label->text(), "0");
    // Cell 1 holds the frame-rate chart once data is drawn. No chart there means only the
    // background is drawn.
    EXPECT_EQ(chart_in_cell(*window->figure, 1), nullptr);  // only the background
}

TEST_F(Live, FirstReReadComesAfterOneSecondAndFollowsTheApp)
{
    const auto window = open_window(false);
    store_log("alpha", log_of(5));
    store_log("beta", log_of(9));
    // Discovery finds the two logs in the store. The names list is then set directly instead of
    // waiting for the poller.
    window->csv_reader.get_csv_names();
    window->names.set(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"alpha", "beta"}));
    window->combox->setEditText("alpha");

    window->chart_updater.chart_pass();
    // The updater re-reads only when a second has passed since the window was built, so this pass
    // reads nothing and leaves the labels empty.
    EXPECT_TRUE(window->chart_updater.csv_datas.empty());  // not yet a second since the window was built
    EXPECT_EQ(window->fps_label->text(), "");

    // The fixture's reread drives a pass that counts as a re-read. The SDK 1.2.4 and the 41.4 come
    // from row(4), the last of five rows.
    reread(*window);
    ASSERT_EQ(window->chart_updater.csv_datas.size(), 5u);
    EXPECT_EQ(window->sdk_version_label->text(), "SDK Version : 1.2.4");
    EXPECT_EQ(window->cpu_temperature_label->text(), "41.4");
    EXPECT_EQ(window->gpu_temperature_label->text(), "43.5");

    window->combox->setEditText("beta");
    window->chart_updater.chart_pass();
    // The box now says beta, but csv_datas still holds alpha's five samples, because a changed app
    // is only read at the next re-read.
    EXPECT_EQ(window->chart_updater.csv_datas.size(), 5u);  // the change waits for the next re-read
    reread(*window);
    EXPECT_EQ(window->chart_updater.csv_datas.size(), 9u);
    EXPECT_EQ(window->sdk_version_label->text(), "SDK Version : 1.2.8");
}

TEST_F(Live, LogWithoutSamplesKeepsTheScreen)
{
    const auto window = open_window(false);
    store_log("alpha", log_of(5));
    window->csv_reader.get_csv_names();
    window->names.set(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"alpha"}));
    window->combox->setEditText("alpha");
    reread(*window);
    ASSERT_EQ(window->sdk_version_label->text(), "SDK Version : 1.2.4");

    // A header without rows is a log with no samples.
    store_log("alpha", header);
    reread(*window);
    // The read empties csv_datas, yet the labels and charts keep alpha's last samples instead of
    // falling back to the defaults.
    EXPECT_TRUE(window->chart_updater.csv_datas.empty());
    EXPECT_EQ(window->sdk_version_label->text(), "SDK Version : 1.2.4");
    EXPECT_NE(chart_in_cell(*window->figure, 1), nullptr);
}

// Alpha's samples are on screen when the app changes (or stays) and the next
// re-read finds the app's log as the row says.
struct SwitchCase {
    const char* name;
    std::string app;                   // the app shown at the second re-read
    std::optional<std::string> log{};  // its log then; nothing: none in the store
    // True runs discovery after the log is written, so the updater knows of it before the re-read.
    bool listed;                       // whether a discovery has seen its log
    std::string sdk;                   // the SDK label after the second re-read
    bool charts;                       // whether the charts are drawn
    bool fails = false;                // whether the re-read fails (and is logged by the loop)
};

class Switch : public Live, public testing::WithParamInterface<SwitchCase> {};

// A whole row whose FPS cell is not a whole number: the read fails.
std::string bad_log()
{
    const std::string whole = log_of(7);
    // Searching back from size-2 skips the trailing newline and finds the one before the last row,
    // so adding 1 gives the start of row(6).
    const std::size_t last_row = whole.rfind('\n', whole.size() - 2) + 1;
    const std::size_t fps = whole.find(',', last_row) + 1;
    // The value 66 in row(6)'s fps cell is replaced, so the row reads "1006,72.0,2,..." and every
    // other cell is unchanged.
    return whole.substr(0, fps) + "72.0" + whole.substr(whole.find(',', fps));
}

TEST_P(Switch, NeverShowsOneAppsDataUnderAnothersName)
{
    const auto& c = GetParam();
    const auto window = open_window(false);
    store_log("alpha", log_of(5));
    window->csv_reader.get_csv_names();
    window->names.set(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"alpha", "beta"}));
    // Alpha's five samples are on screen before the switch, with SDK 1.2.4.
    window->set_combo_text("alpha");
    reread(*window);
    ASSERT_EQ(window->sdk_version_label->text(), "SDK Version : 1.2.4");

    const fs::path log = store() / ("1662357787-" + c.app + "-performance.csv");
    // The order allows a log that discovery listed and that is then removed. In SameAppLogGone,
    // alpha's log, listed by the discovery above, is deleted here. In OtherAppLogGone, beta never
    // had a log, so the remove is a no-op that returns false.
    if (c.log)
        store_log(c.app, *c.log);
    if (c.listed)
        window->csv_reader.get_csv_names();
    if (!c.log)
        fs::remove(log);
    window->set_combo_text(QString::fromStdString(c.app));
    // Moving the last read time just over a second into the past makes the next pass a re-read
    // without a real wait.
    window->chart_updater.start_update_file_time = steady_seconds() - 1.01;
    bool failed = false;
    // A read failure leaves chart_pass as an exception. Catching it here lets the row check the
    // screen that the failed pass left.
    try {
        window->chart_updater.chart_pass();
    } catch (const std::exception&) {
        failed = true;
    }

    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(window->sdk_version_label->text().toStdString(), c.sdk);
    EXPECT_EQ(chart_in_cell(*window->figure, 1) != nullptr, c.charts);
    // When the charts are dropped, the labels must show the defaults and not alpha's values under
    // beta's name.
    if (!c.charts) {
        for (QLabel* label : {window->fps_label, window->cpu_temperature_label, window->used_memory_label})
            EXPECT_EQ(label->text(), "0");
    }
}

INSTANTIATE_TEST_SUITE_P(
    AppChange, Switch,
    testing::Values(
        SwitchCase{.name = "OtherAppWithSamples",
                   .app = "beta",
                   .log = log_of(9),
                   .listed = true,
                   .sdk = "SDK Version : 1.2.8",
                   .charts = true},
        SwitchCase{.name = "OtherAppNotListedYet",
                   .app = "beta",
                   .log = log_of(9),
                   .listed = false,
                   .sdk = "SDK Version : ",
                   .charts = false},
        SwitchCase{.name = "OtherAppLogGone", .app = "beta", .listed = true, .sdk = "SDK Version : ", .charts = false},
        SwitchCase{.name = "OtherAppWithoutSamples",
                   .app = "beta",
                   .log = header,
                   .listed = true,
                   .sdk = "SDK Version : ",
                   .charts = false},
        SwitchCase{.name = "OtherAppUnreadable",
                   .app = "beta",
                   .log = bad_log(),
                   .listed = true,
                   .sdk = "SDK Version : ",
                   .charts = false,
                   .fails = true},
        SwitchCase{.name = "SameAppWithoutSamples",
                   .app = "alpha",
                   .log = header,
                   .listed = true,
                   .sdk = "SDK Version : 1.2.4",
                   .charts = true},
        SwitchCase{.name = "SameAppLogGone",
                   .app = "alpha",
                   .listed = false,
                   .sdk = "SDK Version : 1.2.4",
                   .charts = true},
        SwitchCase{.name = "SameAppUnreadable",
                   .app = "alpha",
                   .log = bad_log(),
                   .listed = true,
                   .sdk = "SDK Version : 1.2.4",
                   .charts = true,
                   .fails = true}),
    test::row_name);

// The shown app's log goes wrong after its samples are on screen: the screen
// keeps them, and so does csv_datas where a read failed, so that a click into
// the inspect view finds them; the next good read shows the log again.
struct FailedReReadCase {
    const char* name;
    std::optional<std::string> log{};  // the log at the failed re-reads; nothing: gone from the store
    bool fails;                        // whether the re-read fails (and is logged by the loop)
    std::size_t held;                  // samples in csv_datas after it
};

class FailedReRead : public Live, public testing::WithParamInterface<FailedReReadCase> {};

// A log of `rows` rows whose row `bad` has an FPS cell that is not a whole number.
std::string log_with_bad_fps(int rows, int bad)
{
    std::string text = header;
    for (int i = 0; i < rows; ++i) {
        std::string line = row(i);
        if (i == bad) {
            // The first comma ends the time stamp, so fps starts just past it. For row 6, the 66
            // becomes 72.0.
            const std::size_t fps = line.find(',') + 1;
            line = line.substr(0, fps) + "72.0" + line.substr(line.find(',', fps));
        }
        text += line;
    }
    return text;
}

TEST_P(FailedReRead, KeepsTheScreenAndTheSamplesOnIt)
{
    const auto& c = GetParam();
    const auto window = open_window(false);
    ChartUpdater& updater = window->chart_updater;
    // Each call forces a re-read as at the earlier forced re-read and reports whether it threw.
    auto reread_fails = [&] {
        updater.start_update_file_time = steady_seconds() - 1.01;
        try {
            updater.chart_pass();
            return false;
        } catch (const std::exception&) {
            return true;
        }
    };
    store_log("alpha", log_of(5));
    window->csv_reader.get_csv_names();
    window->names.set(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"alpha"}));
    window->set_combo_text("alpha");
    // The first read must succeed and show row(4): SDK 1.2.4, fps 64.
    ASSERT_FALSE(reread_fails());
    ASSERT_EQ(window->sdk_version_label->text(), "SDK Version : 1.2.4");

    // Two failing re-reads in a row show that a repeated failure still keeps the same screen and
    // the same held samples.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("re-read " + std::to_string(attempt));
        if (c.log)
            store_log("alpha", *c.log);
        else
            fs::remove(store() / "1662357787-alpha-performance.csv");
        EXPECT_EQ(reread_fails(), c.fails);
        ASSERT_EQ(updater.csv_datas.size(), c.held);
        if (c.held > 0) {
            EXPECT_EQ(updater.csv_datas.back().sdk_version, "1.2.4");
        }
        EXPECT_EQ(window->sdk_version_label->text(), "SDK Version : 1.2.4");
        EXPECT_EQ(window->fps_label->text(), "64");
        // Cell 5 is one of the charts, so it being drawn means the charts were kept.
        EXPECT_NE(chart_in_cell(*window->figure, 5), nullptr);
    }

    // A click on the third sample.
    window->graph_select_index = 2;
    window->click_graph = true;
    updater.chart_pass();
    // The marker lands on index 2 only when at least three samples are held. In LogVanished
    // nothing is held, so the fps label keeps the 64 already on screen.
    EXPECT_EQ(window->graph->line == std::vector<std::int64_t>{2}, c.held > 2);
    EXPECT_EQ(window->fps_label->text(), c.held > 2 ? "62" : "64");

    // The test returns to the live view, so the next good read shows the log again.
    window->click_graph = false;
    store_log("alpha", log_of(7));
    EXPECT_FALSE(reread_fails());
    EXPECT_EQ(updater.csv_datas.size(), 7u);
    EXPECT_EQ(window->sdk_version_label->text(), "SDK Version : 1.2.6");
    // A good read in the live view clears the inspect marker.
    EXPECT_TRUE(window->graph->line.empty());
}

INSTANTIATE_TEST_SUITE_P(
    ShownApp, FailedReRead,
    testing::Values(
        // Only the new rows are read again: the follower goes on from the samples held.
        FailedReReadCase{.name = "AppendedRowsWithABadCell", .log = log_with_bad_fps(7, 6), .fails = true, .held = 5},
        // The log changed before its last row: it is read whole.
        FailedReReadCase{.name = "ChangedPrefixWithABadCell", .log = log_with_bad_fps(7, 1), .fails = true, .held = 5},
        // No log is no failure: an empty re-read leaves no samples, the screen as it was.
        FailedReReadCase{.name = "LogVanished", .fails = false, .held = 0}),
    test::row_name);

// The shown app's newest log cannot be read: a line above the charts says
// which log and where, in the user's language, without a modal box, until
// a re-read succeeds.
struct BannerCase {
    const char* name;
    std::string log;
    std::string text;
    // The translator installed for the row. The expected text is written in that language.
    const char* lang = "en_US";
};

// A log of `rows` good rows, then one whose cell `column` (from 0) is `cell`.
std::string log_with_cell(int rows, std::size_t column, const std::string& cell)
{
    std::string bad = row(rows);
    std::size_t begin = 0;
    // Each step moves past one more comma, so begin ends at the start of cell `column`.
    for (std::size_t i = 0; i < column; ++i)
        begin = bad.find(',', begin) + 1;
    // The last column ends at the newline rather than a comma. This keeps the newline when the SDK
    // cell (column 19) is replaced.
    const std::size_t end = bad.find_first_of(",\n", begin);
    return log_of(rows) + bad.substr(0, begin) + cell + bad.substr(end);
}

class Banner : public Live, public testing::WithParamInterface<BannerCase> {
protected:
    // Later tests expect English texts, so a row that installed another language must not leave it
    // behind.
    void TearDown() override { install_translator("en_US"); }
};

TEST_P(Banner, SaysWhichLogAndWhereUntilItCanBeRead)
{
    const auto& c = GetParam();
    // The translator is installed before the window is built, so the window's texts are in the
    // row's language.
    install_translator(c.lang);
    const auto window = open_window(false);
    const QLabel* banner = window->log_problem_label;
    // The banner starts hidden while no read has failed.
    EXPECT_TRUE(banner->isHidden());
    auto reread_fails = [&] {
        window->chart_updater.start_update_file_time = steady_seconds() - 1.01;
        try {
            window->chart_updater.chart_pass();
            return false;
        } catch (const std::exception&) {
            return true;
        }
    };
    store_log("alpha", c.log);
    window->csv_reader.get_csv_names();
    window->names.set(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"alpha"}));
    window->set_combo_text("alpha");

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("re-read " + std::to_string(attempt));
        ASSERT_TRUE(reread_fails());
        EXPECT_FALSE(banner->isHidden());
        EXPECT_EQ(banner->text().toStdString(), c.text);
        // The failed log was never read well, so no samples stand behind the live view and the
        // labels show the defaults.
        EXPECT_EQ(window->fps_label->text(), "0");  // the live view is empty, and the banner says why
    }
    // The failure is reported only through the banner, and no notice (a modal box) is raised.
    EXPECT_TRUE(notices.notices().empty());

    store_log("alpha", log_of(7));
    ASSERT_FALSE(reread_fails());
    EXPECT_TRUE(banner->isHidden());
    EXPECT_EQ(banner->text(), "");
    EXPECT_EQ(window->sdk_version_label->text(), "SDK Version : 1.2.6");

    // Again unreadable, then no app at all: nothing is shown, so nothing is said.
    store_log("alpha", c.log);
    ASSERT_TRUE(reread_fails());
    EXPECT_FALSE(banner->isHidden());
    // An empty names list means no app is shown. The next pass then hides the banner even though
    // the log still cannot be read.
    window->names.set(std::make_shared<const std::vector<std::string>>());
    window->chart_updater.chart_pass();
    EXPECT_TRUE(banner->isHidden());
}

const std::string log_name = "1662357787-alpha-performance.csv";

INSTANTIATE_TEST_SUITE_P(
    ShownApp, Banner,
    testing::Values(
        BannerCase{.name = "NulByteInACell",
                   .log = log_with_cell(3, 1, std::string(1, '\0')),
                   .text = "The newest log of alpha cannot be read: " + log_name +
                           ", line 5, column 2 (fps), cell \"\\x00\". The charts follow it again once it can be read."},
        BannerCase{.name = "InvalidUtf8InACell",
                   .log = log_with_cell(1, 19, "1.\xff"),
                   .text = "The newest log of alpha cannot be read: " + log_name +
                           ", line 3, a byte (0xFF) cannot be decoded in the workstation's text encoding. The charts "
                           "follow it again once it can be read."},
        BannerCase{.name = "InChinese",
                   .log = log_with_cell(3, 1, std::string(1, '\0')),
                   .text = "无法读取alpha的最新日志：" + log_name +
                           "，第5行，第2列（fps），单元格“\\x00”。日志可以读取后，图表将继续更新。",
                   .lang = "zh_CN"}),
    test::row_name);

// --- the app combo box ----------------------------------------------------------

struct ListUpdateCase {
    const char* name;
    QStringList before;
    QStringList after;
    QString shown;
};

class ListUpdate : public Live, public testing::WithParamInterface<ListUpdateCase> {};

// The chart updater may read the copy at any moment of a list update.
TEST_P(ListUpdate, TheCopyOnlyEverHoldsTheShownText)
{
    const auto& c = GetParam();
    const auto window = open_window(false);
    window->set_combo_values(c.before);
    window->set_combo_text(c.shown);
    std::vector<std::string> copies;
    // The hook records every value written to the window's shared copy of the shown text, so a
    // short-lived wrong value would be seen too.
    window->shown_app.on_set = [&](const std::string& text) { copies.push_back(text); };

    // The list is replaced while the text is already set, as a discovery would do while the
    // updater is running.
    window->set_combo_values(c.after);

    EXPECT_EQ(window->combox->currentText(), c.shown);
    // At least one write is required, so the check below cannot pass merely because nothing was
    // written.
    ASSERT_FALSE(copies.empty());
    for (const std::string& copy : copies)
        EXPECT_EQ(copy, c.shown.toStdString());
    EXPECT_EQ(window->shown_app.get(), c.shown.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListUpdate,
    testing::Values(ListUpdateCase{.name = "FirstListNothingShown", .before = {}, .after = {"alpha", "beta"}, .shown = ""},
                    ListUpdateCase{.name = "ShownAppMovesDown",
                                   .before = {"alpha"},
                                   .after = {"beta", "alpha"},
                                   .shown = "alpha"},
                    ListUpdateCase{.name = "ShownAppLeavesTheList",
                                   .before = {"alpha", "beta"},
                                   .after = {"beta"},
                                   .shown = "alpha"},
                    ListUpdateCase{.name = "ListEmpties", .before = {"alpha"}, .after = {}, .shown = "alpha"},
                    ListUpdateCase{.name = "EmptyNamedAppFirst",
                                   .before = {"beta"},
                                   .after = {"", "beta"},
                                   .shown = "beta"}),
    test::row_name);

struct EntryCase {
    const char* name;
    QStringList list;
    QString shown;
    int current;       // the current entry after the text is set
    QString next;      // the text after the user presses the down arrow
};

class Entry : public Live, public testing::WithParamInterface<EntryCase> {};

TEST_P(Entry, FollowsTheShownText)
{
    const auto& c = GetParam();
    const auto window = open_window(false);
    window->set_combo_values(c.list);
    window->set_combo_text(c.shown);
    // The current entry is the one whose text matches. A text that is not listed leaves index -1.
    EXPECT_EQ(window->combox->currentIndex(), c.current);
    EXPECT_EQ(window->combox->currentText(), c.shown);

    window->click_graph = true;
    // The down arrow moves to the next entry, or to the first entry when none is current. On the
    // last entry it stays.
    QTest::keyClick(window->combox, Qt::Key_Down);
    EXPECT_EQ(window->combox->currentText(), c.next);
    EXPECT_EQ(window->shown_app.get(), c.next.toStdString());
    // The inspect view stays on only when the arrow left the same text. A new entry counts as the
    // user's choice and returns to the live view.
    EXPECT_EQ(window->click_graph, c.next == c.shown);  // a new entry is the user's choice: live view
}

INSTANTIATE_TEST_SUITE_P(
    Table, Entry,
    testing::Values(
        EntryCase{.name = "Middle", .list = {"alpha", "beta", "gamma"}, .shown = "beta", .current = 1, .next = "gamma"},
        EntryCase{.name = "Last", .list = {"alpha", "beta", "gamma"}, .shown = "gamma", .current = 2, .next = "gamma"},
        EntryCase{.name = "NotListed", .list = {"alpha", "beta"}, .shown = "delta", .current = -1, .next = "alpha"},
        EntryCase{.name = "EmptyNamedApp", .list = {"", "beta"}, .shown = "", .current = 0, .next = "beta"}),
    test::row_name);

// The list changes under the shown app: its entry stays the current one.
TEST_F(Live, EntryFollowsTheShownTextThroughAListUpdate)
{
    const auto window = open_window(false);
    window->set_combo_values({"alpha", "beta"});
    window->set_combo_text("beta");
    window->set_combo_values({"beta", "gamma", "alpha"});
    // Beta is now first in the list, so it stays the current entry at index 0 and the arrow goes
    // to gamma.
    EXPECT_EQ(window->combox->currentIndex(), 0);
    QTest::keyClick(window->combox, Qt::Key_Down);
    EXPECT_EQ(window->combox->currentText(), "gamma");
}

// --- the view modes -----------------------------------------------------------

struct ClickCase {
    const char* name;
    int samples;
    double period;
    double x;  // data coordinate of the press in the frame-rate chart
    Qt::MouseButton button;
    std::int64_t selected;  // -1: the press is ignored
};

class Click : public Live, public testing::WithParamInterface<ClickCase> {};

void press(QCustomPlot* figure, QPointF where, Qt::MouseButton button)
{
    // The press goes to the figure through sendEvent, so it is handled before this function
    // returns.
    QMouseEvent event(QEvent::MouseButtonPress, where, figure->mapToGlobal(where), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(figure, &event);
}

TEST_P(Click, SelectsTheIntegerPartInsideTheWindow)
{
    const auto& c = GetParam();
    const auto window = open_window(false);
    // The samples are drawn with the row's period and then replotted, so the axis mapping below
    // matches what is on screen.
    window->graph->update(samples(c.samples), {}, c.period);
    window->figure->replot();
    QCPAxisRect* chart = chart_in_cell(*window->figure, 1);
    ASSERT_NE(chart, nullptr);
    // The row's x is turned into a pixel on the frame-rate chart's bottom axis, and the press
    // lands at the chart's vertical center.
    press(window->figure, {chart->axis(QCPAxis::atBottom)->coordToPixel(c.x), static_cast<double>(chart->center().y())}, c.button);
    // An ignored press must leave the live view on and the selected index at its start of 0.
    if (c.selected < 0) {
        EXPECT_FALSE(window->click_graph);
        EXPECT_EQ(window->graph_select_index, 0);
    } else {
        EXPECT_TRUE(window->click_graph);
        EXPECT_EQ(window->graph_select_index, c.selected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Click,
    testing::Values(ClickCase{.name = "InsideTheWindow",
                              .samples = 50, .period = 1.0, .x = 37.9, .button = Qt::LeftButton, .selected = 37},
                    ClickCase{.name = "PastTheLastSample",
                              .samples = 50, .period = 1.0, .x = 100.0, .button = Qt::LeftButton, .selected = 100},
                    ClickCase{.name = "BeforeTheFirstSample",
                              .samples = 50, .period = 1.0, .x = -1.0, .button = Qt::LeftButton, .selected = -1},
                    ClickCase{.name = "PastTheWindowUpToEndX",
                              .samples = 300, .period = 0.5, .x = 210.5, .button = Qt::LeftButton, .selected = 210},
                    ClickCase{.name = "PastEndX",
                              .samples = 300, .period = 0.5, .x = 211.5, .button = Qt::LeftButton, .selected = -1},
                    ClickCase{.name = "RightButton",
                              .samples = 50, .period = 1.0, .x = 37.9, .button = Qt::RightButton, .selected = -1},
                    ClickCase{.name = "MiddleButton",
                              .samples = 50, .period = 1.0, .x = 37.9, .button = Qt::MiddleButton, .selected = -1}),
    test::row_name);

TEST_F(Live, PressesOutsideTheChartsOrOnAnEmptyFigureAreIgnored)
{
    const auto window = open_window(false);
    window->graph->update(samples(50), {}, 1.0);
    window->figure->replot();
    const QSizeF size = window->figure->size();
    // The figure has room for six cells, and the sixth is empty, so this press hits no chart.
    press(window->figure, {size.width() * 0.75, size.height() * 0.85}, Qt::LeftButton);  // the empty sixth cell
    press(window->figure, {2.0, 2.0}, Qt::LeftButton);                                   // the margin
    EXPECT_FALSE(window->click_graph);

    // After an update with no samples, a press where the first chart was drawn is ignored too.
    window->graph->update({}, {}, 1.0);
    window->figure->replot();
    press(window->figure, {size.width() * 0.25, size.height() * 0.15}, Qt::LeftButton);
    EXPECT_FALSE(window->click_graph);
}

TEST_F(Live, InspectViewMarksAndShowsTheClickedOrLastSample)
{
    const auto window = open_window(false);
    window->names.set(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"alpha"}));
    // Samples are put straight into the updater, so the pass runs without any log.
    window->chart_updater.csv_datas = samples(50);
    window->graph_select_index = 37;
    window->click_graph = true;
    window->chart_updater.chart_pass();
    // The marker is on the clicked sample, and the labels show it: sample 37 has fps 1037.
    EXPECT_EQ(window->graph->line, std::vector<std::int64_t>{37});
    EXPECT_EQ(window->fps_label->text(), "1037");

    // An index past the 50 samples is held at the last one, index 49, which shows fps 1049.
    window->graph_select_index = 100;
    window->chart_updater.chart_pass();
    EXPECT_EQ(window->graph->line, std::vector<std::int64_t>{49});
    EXPECT_EQ(window->fps_label->text(), "1049");
}

TEST_F(Live, SliderLiveButtonAndAppChoiceReturnToTheLiveView)
{
    const auto window = open_window(false);
    window->click_graph = true;
    // By this case, slider value 3 gives a period of 0.3, and any slider move returns to the live
    // view.
    window->time_period->setValue(3);
    EXPECT_EQ(window->time_perid, 0.3);
    EXPECT_FALSE(window->click_graph);

    window->click_graph = true;
    // The live button puts the slider at its maximum, which gives a period of 1.0, and ends the
    // inspect view.
    window->continue_button->click();
    EXPECT_EQ(window->time_period->value(), window->time_period->maximum());
    EXPECT_EQ(window->time_perid, 1.0);
    EXPECT_FALSE(window->click_graph);

    window->click_graph = true;
    window->combox->addItems({"alpha", "beta"});
    // Choosing an app in the box also returns to the live view.
    emit window->combox->activated(1);
    EXPECT_FALSE(window->click_graph);
}

// --- both workers together ---------------------------------------------------

size_t records_naming(const std::string& log, const std::string& word)
{
    // Matches only the head line of an error record: a dated line with a [line:N] tag and the
    // ERROR level.
    static const std::regex head(R"(^\w{3}, \d\d \w{3} \d{4} .*\[line:\d+\] ERROR .*)");
    size_t count = 0;
    std::istringstream lines(log);
    // Only head lines are counted, so a continuation line that mentions the word does not add to
    // the count.
    for (std::string line; std::getline(lines, line);)
        if (std::regex_match(line, head) && line.find(word) != std::string::npos)
            ++count;
    return count;
}

// The workers follow the running app live; a pull caught while the headset
// writes a row (a cut last line) shows the rows that are whole, logs nothing,
// and the display follows again once the row is whole.
TEST_F(Live, WorkersFollowTheHeadsetAndRecoverFromACutRow)
{
    headset.set_state(test::ready_headset());
    headset_logs({{"alpha", 5}});
    running("alpha/.Main Run");
    // With true, the workers run on their own, so the test only waits for the display.
    const auto window = open_window(true);
    ASSERT_TRUE(wait_until([&] { return window->sdk_version_label->text() == "SDK Version : 1.2.4"; }, 8000));
    EXPECT_EQ(combo_text(*window), "alpha");
    EXPECT_NE(chart_in_cell(*window->figure, 5), nullptr);

    const auto log = headset.performance_dir() / "1662357787-alpha-performance.csv";
    const std::string whole = log_of(7);
    // Cutting just after the comma before row(6)'s CPU temperature leaves rows 0 to 5 whole and
    // row 6 cut. The whole rows end with SDK 1.2.5.
    test::write_file(log, whole.substr(0, whole.rfind(",41.") + 1));  // cut after a comma
    EXPECT_TRUE(wait_until([&] { return window->sdk_version_label->text() == "SDK Version : 1.2.5"; }, 8000));
    // Waiting longer than one re-read interval shows that later re-reads of the cut file keep
    // 1.2.5.
    QTest::qWait(1500);
    EXPECT_EQ(window->sdk_version_label->text(), "SDK Version : 1.2.5");
    // The cut row must not be logged as a format error. The log text is printed when the check
    // fails.
    EXPECT_EQ(records_naming(home.error_log_text(), "LogFormatError"), 0u) << home.error_log_text();

    // The row is whole again, so the display moves on to row(6), SDK 1.2.6.
    test::write_file(log, whole);
    EXPECT_TRUE(wait_until([&] { return window->sdk_version_label->text() == "SDK Version : 1.2.6"; }, 8000));
}

TEST_F(Live, WithoutHeadsetTheWorkersShowTheDefaults)
{
    const auto window = open_window(true);
    // With no headset, the labels fall back to the defaults.
    EXPECT_TRUE(wait_until([&] { return window->fps_label->text() == "0"; }));
    EXPECT_EQ(window->sdk_version_label->text(), "SDK Version : ");
    // The extra wait lets the poller call the headset several more times before the calls are
    // checked.
    QTest::qWait(700);
    const auto calls = headset.calls();
    ASSERT_FALSE(calls.empty());
    // Without a headset, the poller asks only for the package list and never for logs or
    // activities.
    for (const auto& call : calls)
        EXPECT_EQ(call, (test::Args{headset.adb(), "shell", "pm list packages"}));
    // Exactly one notice is raised while the headset is missing, however many times the poller
    // runs.
    EXPECT_EQ(notices.notices().size(), 1u);
}

}  // namespace
}  // namespace zarvo
