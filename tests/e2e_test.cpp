// The real program, started as a user would (from its own directory, with the
// stand-in adb beside it and a home directory of its own) in a real X window
// under Xvfb. ctest runs this program on an Xvfb of its own (support/with_xvfb.sh); notices are found and
// closed with xdotool.

#include "Data/utf8.h"
#include "support/adb_calls.h"
#include "support/export_folders.h"
#include "support/fake_headset.h"
#include "support/polling.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#if defined(ZARVO_HAVE_XCB)
#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Calls;

const std::string device_not_found = "Zarvo Device not found，please connect with usb\n";
// With no headset the package list is recorded as adb printed it: empty.
const std::string no_package_list;

// Every file of a folder and its bytes; empty when the folder is missing.
std::map<std::string, std::string> folder_content(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code code;
    for (const auto& entry : fs::directory_iterator(folder, code))
        files[entry.path().filename().string()] = test::read_file(entry.path());
    return files;
}

using test::wait_for;

// Runs a helper program to its end and returns its standard output.
std::string run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        return {};
    return process.readAllStandardOutput().toStdString();
}

// The X windows whose title is exactly `title`.
std::vector<std::string> windows_titled(const std::string& title)
{
    std::vector<std::string> ids;
    std::istringstream out(run("xdotool", {"search", "--name", QString::fromStdString("^" + title + "$")}));
    for (std::string id; std::getline(out, id);)
        ids.push_back(id);
    return ids;
}

// Closes a message box as a user would: focus it and press Return.
void close_notice(const std::string& id)
{
    run("xdotool", {"windowfocus", "--sync", QString::fromStdString(id)});
    run("xdotool", {"key", "Return"});
}

class Program : public testing::Test {
protected:
    void start(bool with_refresh_image = true, const QStringList& arguments = {})
    {
        // The program looks for adb beside its executable: run a copy from
        // the headset's folder, where the stand-in lies as "adb".
        for (const char* file : {"zarvo_performance_tool", "refresh.png"})
            if (with_refresh_image || file != std::string("refresh.png"))
                fs::copy_file(fs::path(ZARVO_BUILD_DIR) / file, headset.dir() / file,
                              fs::copy_options::overwrite_existing);
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(home.path().string()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("LC_ALL", "en_US.UTF-8");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setWorkingDirectory(QString::fromStdString(headset.dir().string()));
        program.start(QString::fromStdString((headset.dir() / "zarvo_performance_tool").string()), arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    void TearDown() override
    {
        // A failed test shows what the program said and logged.
        if (HasFailure()) {
            program.waitForFinished(1000);
            std::cerr << "program state " << program.state() << ", exit " << program.exitCode() << ", error "
                      << program.errorString().toStdString() << "; its output:\n"
                      << program.readAll().toStdString() << "\nerror log:\n" << home.error_log_text() << '\n';
        }
        program.kill();
        program.waitForFinished(5000);
    }

    void screenshot(const std::string& name)
    {
        QProcess shot;
        shot.start(QString(ZARVO_BUILD_DIR) + "/screenshot", {QString(ZARVO_BUILD_DIR) + "/" + name.c_str()});
        ASSERT_TRUE(shot.waitForFinished(20000));
        EXPECT_EQ(shot.exitCode(), 0) << shot.readAllStandardError().toStdString();
    }

    // The vectors as the program issues them: its adb, its package file, its
    // temporary CSV directory.
    Calls expected(const Calls& calls) const
    {
        return test::expand(calls, headset.adb(), path_to_utf8(headset.apk_path()),
                            path_to_utf8(home.path() / ".tempcsv"));
    }

    // Waits for the one "ADB" notice and returns its window.
    std::string wait_for_notice()
    {
        std::vector<std::string> notices;
        EXPECT_TRUE(wait_for([&] { return !(notices = windows_titled("ADB")).empty(); }, 15s));
        EXPECT_EQ(notices.size(), 1u);
        return notices.empty() ? std::string() : notices.front();
    }

    void close_and_wait(const std::string& notice)
    {
        close_notice(notice);
        EXPECT_TRUE(wait_for([] { return windows_titled("ADB").empty(); }, 10s));
    }

    bool has_pulled(const Calls& calls) const
    {
        const auto pull = expected({test::pull_temp}).front();
        return std::find(calls.begin(), calls.end(), pull) != calls.end();
    }

    test::TempHome home;
    test::FakeHeadset headset{test::ready_headset()};
    fs::path store = home.path() / ".tempcsv" / "Performance";
    QProcess program;
};

// A live headset, ready for measuring, its clock held still so that the logs
// stay put: five minutes recorded across ten app turns.
TEST_F(Program, ReadyHeadsetLiveWindow)
{
    fs::remove_all(headset.performance_dir());
    headset.set_state(test::recorded_live_headset());
    // With the app's markers not read, every vector is the poller's own.
    start(true, {"--no-markers"});

    ASSERT_TRUE(wait_for(
        [&] {
            const auto pulled = folder_content(store);
            return !pulled.empty() && pulled == folder_content(headset.performance_dir());
        },
        15s));
    EXPECT_EQ(folder_content(store).size(), 2u);
    // Let the chart updater's first re-read (after one second) reach the screen.
    std::this_thread::sleep_for(2500ms);
    screenshot("window.png");
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_EQ(home.error_log_text(), "");

    // Poll after poll: the check sequence and the pull, then the check
    // sequence and the running query; the last poll may still be under way.
    const Calls poll = expected(test::join({test::ready_pull, test::ready_running}));
    // Two whole polls at the least; a slow machine (or a sanitizer build) may
    // need more than the wait above for them.
    EXPECT_TRUE(wait_for([&] { return headset.calls().size() >= 2 * poll.size(); }, 15s));
    const Calls calls = headset.calls();
    ASSERT_GE(calls.size(), 2 * poll.size());
    for (std::size_t i = 0; i < calls.size(); ++i)
        ASSERT_EQ(calls[i], poll[i % poll.size()]) << "call " << i;
}

TEST_F(Program, NoHeadsetOneNoticeThenPackageListsOnly)
{
    headset.set_state(test::no_headset());
    start();

    const std::string notice = wait_for_notice();
    // The poller waits while the notice is open.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(headset.calls(), expected({test::list_packages}));
    close_and_wait(notice);

    ASSERT_TRUE(wait_for([&] { return headset.calls().size() >= 6; }, 15s));
    EXPECT_TRUE(windows_titled("ADB").empty());
    const Calls calls = headset.calls();
    EXPECT_EQ(calls, expected(Calls(calls.size(), test::list_packages)));
    EXPECT_EQ(home.error_log_messages(), (std::vector<std::string>{no_package_list, device_not_found}));
}

// The first loss is told by the check sequence and keeps the log store; every
// later loss of a connected headset removes the store before its notice.
TEST_F(Program, HeadsetLostFoundAndLostAgain)
{
    start();
    ASSERT_TRUE(wait_for([&] { return fs::exists(store / test::FakeHeadset::log_name); }, 15s));

    headset.set_state(test::no_headset());
    const std::string first = wait_for_notice();
    EXPECT_TRUE(fs::exists(store / test::FakeHeadset::log_name));
    close_and_wait(first);
    EXPECT_TRUE(fs::exists(store / test::FakeHeadset::log_name));

    headset.clear_calls();
    headset.set_state(test::ready_headset());
    ASSERT_TRUE(wait_for([&] { return has_pulled(headset.calls()); }, 15s));

    headset.set_state(test::no_headset());
    const std::string second = wait_for_notice();
    EXPECT_FALSE(fs::exists(store));
    close_and_wait(second);

    EXPECT_EQ(home.error_log_messages(),
              (std::vector<std::string>{no_package_list, device_not_found, device_not_found}));
    EXPECT_EQ(program.state(), QProcess::Running);
}

// A missing refresh image costs the refresh button its picture, nothing more:
// the window opens and the error log says what is missing.
TEST_F(Program, StartsWithoutTheRefreshImage)
{
    start(false);
    EXPECT_TRUE(wait_for([] { return !windows_titled("ZARVO Performance Tool").empty(); }, 15s));
    EXPECT_TRUE(wait_for([&] { return home.error_log_text().find("refresh.png") != std::string::npos; }, 5s));
    EXPECT_NE(home.error_log_text().find("cannot load the refresh image"), std::string::npos);
    EXPECT_EQ(program.state(), QProcess::Running);
}

// Asks the X windows titled `title` to close, as a window manager's close
// button does (there is no window manager under Xvfb).
bool ask_to_close(const std::string& title)
{
#if defined(ZARVO_HAVE_XCB)
    const auto ids = windows_titled(title);
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (ids.empty() || xcb_connection_has_error(x)) {
        xcb_disconnect(x);
        return false;
    }
    const auto atom = [x](const std::string& name) {
        const auto cookie = xcb_intern_atom(x, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(x, cookie, nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return found;
    };
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.type = atom("WM_PROTOCOLS");
    close.data.data32[0] = atom("WM_DELETE_WINDOW");
    close.data.data32[1] = XCB_CURRENT_TIME;
    for (const auto& id : ids) {
        close.window = static_cast<xcb_window_t>(std::stoul(id));
        // Checked: a request still unread when the connection closes may be lost.
        const xcb_void_cookie_t sent =
            xcb_send_event_checked(x, 0, close.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
        std::free(xcb_request_check(x, sent));
    }
    xcb_disconnect(x);
    return true;
#else
    (void)title;
    return false;
#endif
}

// The tool ended while its adb child hangs takes the child with it, whether
// it ends by a signal or by its window.
enum class Ending { Signal, Window };

class ProgramEnd : public Program, public testing::WithParamInterface<Ending> {};

TEST_P(ProgramEnd, LeavesNoHangingChild)
{
    if (!headset.running_count())
        GTEST_SKIP() << "the running processes cannot be listed here";
    auto state = test::ready_headset();
    state.stall_for = "pm list packages";
    state.stall_ms = 120000;
    headset.set_state(state);
    start();
    ASSERT_TRUE(wait_for([&] { return !windows_titled("ZARVO Performance Tool").empty(); }, 15s));
    // The first check sequence's first child hangs.
    ASSERT_TRUE(wait_for([&] { return headset.calls().size() == 1 && headset.running_count() == 1; }, 15s));

    if (GetParam() == Ending::Signal) {
        program.terminate();
    } else if (!ask_to_close("ZARVO Performance Tool")) {
        GTEST_SKIP() << "no way to close a window here";
    }
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), GetParam() == Ending::Signal ? 128 + 15 : 0);
    EXPECT_TRUE(wait_for([&] { return headset.running_count() == 0; }, 5s));
    EXPECT_EQ(headset.calls(), expected({test::list_packages}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramEnd, testing::Values(Ending::Signal, Ending::Window),
                         [](const auto& info) { return info.param == Ending::Signal ? "BySignal" : "ByItsWindow"; });

// Presses the window's "Export CSV" button. Its place in the fixed-size
// window; a click that misses starts no export, and the caller's wait for
// the busy box says so.
void press_export(const std::string& window)
{
    run("xdotool", {"mousemove", "--window", QString::fromStdString(window), "947", "36", "click", "1"});
}

// The tool ended in the middle of an export loses nothing of the earlier
// one: closed by its window it puts the earlier export back before it ends;
// ended by a signal it cannot, and the next start does.
class ExportEnd : public Program, public testing::WithParamInterface<Ending> {};

TEST_P(ExportEnd, LosesNothingOfTheEarlierExport)
{
    const fs::path user_dir = home.path() / "ZarvoPerformanceData";
    const fs::path exported = user_dir / "ExportCSV";
    test::write_earlier_export(exported);
    const test::Tree before = test::tree_of(exported);
    start();
    // The first poll's pull: the headset is connected, and the export runs.
    ASSERT_TRUE(wait_for([&] { return fs::exists(store / test::FakeHeadset::log_name); }, 15s));
    auto state = test::ready_headset();
    state.stall_for = "pull";
    state.stall_ms = 120000;
    headset.set_state(state);

    const auto windows = windows_titled("ZARVO Performance Tool");
    ASSERT_FALSE(windows.empty());
    press_export(windows.front());
    ASSERT_TRUE(wait_for([] { return !windows_titled("Export CSV").empty(); }, 15s)) << "no export started";
    const test::Args pull = {headset.adb(), "pull", "/sdcard/Performance", path_to_utf8(exported)};
    ASSERT_TRUE(wait_for(
        [&] {
            const Calls calls = headset.calls();
            return std::find(calls.begin(), calls.end(), pull) != calls.end();
        },
        15s));

    if (GetParam() == Ending::Signal) {
        program.terminate();
    } else {
        screenshot("window_exporting.png");
        ASSERT_TRUE(ask_to_close("ZARVO Performance Tool")) << "no way to close a window here";
    }
    // Within a few seconds, though the pull would hang for two minutes.
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), GetParam() == Ending::Signal ? 128 + 15 : 0);
    if (headset.running_count()) {
        EXPECT_TRUE(wait_for([&] { return headset.running_count() == 0; }, 5s));
    }

    if (GetParam() == Ending::Signal) {
        // Ended at once by the signal, the tool left the earlier export aside.
        EXPECT_TRUE(fs::exists(user_dir / ".ExportCSV-kept"));
        start();
        // Put back, and the folder set aside gone: the start settles both.
        EXPECT_TRUE(wait_for(
            [&] { return test::tree_of(exported) == before && !fs::exists(user_dir / ".ExportCSV-kept"); }, 15s));
    } else {
        const auto records = home.error_log_messages();
        EXPECT_NE(std::find(records.begin(), records.end(),
                            "Export CSV: the pull of /sdcard/Performance into " + path_to_utf8(exported) +
                                " failed (adb: ended because the tool is closing); the earlier export was kept"),
                  records.end())
            << home.error_log_text();
    }
    EXPECT_EQ(test::tree_of(exported), before);
    EXPECT_FALSE(fs::exists(user_dir / ".ExportCSV-kept"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportEnd, testing::Values(Ending::Signal, Ending::Window),
                         [](const auto& info) { return info.param == Ending::Signal ? "BySignal" : "ByItsWindow"; });

// Two headsets: --serial at start sends every child to the second one; the
// argument vectors stay as they are.
TEST_F(Program, SerialAtStartReachesTheChosenHeadset)
{
    test::HeadsetState state = test::ready_headset();
    state.devices = {test::second_headset("ZV3B9X8Y7W6V")};
    headset.set_state(state);
    start(true, {"--serial", "ZV3B9X8Y7W6V"});

    ASSERT_TRUE(wait_for([&] { return has_pulled(headset.calls()); }, 15s));
    ASSERT_TRUE(wait_for([&] { return headset.reached().size() >= 16; }, 15s));
    for (const auto& call : headset.reached())
        EXPECT_EQ(call.serial, "ZV3B9X8Y7W6V") << call.vector.front();
    EXPECT_TRUE(windows_titled("ADB").empty());
    EXPECT_EQ(home.error_log_text(), "");
}

TEST_F(Program, UnknownOptionEndsWithStatusTwo)
{
    start(true, {"--colour"});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_NE(program.readAll().toStdString().find("Unknown option 'colour'"), std::string::npos);
    EXPECT_TRUE(headset.calls().empty());
}

// A headset that waits for USB debugging to be allowed is told so, once.
TEST_F(Program, UnauthorizedHeadsetIsToldWhatToDo)
{
    test::HeadsetState state = test::ready_headset();
    state.device_state = "unauthorized";
    headset.set_state(state);
    start();

    close_and_wait(wait_for_notice());
    ASSERT_TRUE(wait_for([&] { return headset.calls().size() >= 4; }, 15s));
    EXPECT_TRUE(windows_titled("ADB").empty());
    const auto messages = home.error_log_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("does not allow USB debugging from this computer"), std::string::npos) << messages[0];

    // Allowed on the headset: found without a word.
    state.device_state = "device";
    headset.set_state(state);
    ASSERT_TRUE(wait_for([&] { return has_pulled(headset.calls()); }, 15s));
    EXPECT_TRUE(windows_titled("ADB").empty());
}

// A phone beside the headset with no headset chosen: adb refuses every
// command, and the user is pointed to the Headset list, once, with adb's own
// words in the error log. Once only the headset is left, it is found.
TEST_F(Program, PhoneBesideTheHeadsetPointsToTheHeadsetList)
{
    test::HeadsetState state = test::ready_headset();
    test::HeadsetState phone = test::other_android_device();
    phone.serial = "R58M40ABCDE";
    state.devices = {phone};
    headset.set_state(state);
    start();

    close_and_wait(wait_for_notice());
    ASSERT_TRUE(wait_for([&] { return headset.calls().size() >= 4; }, 15s));
    EXPECT_TRUE(windows_titled("ADB").empty());
    const auto messages = home.error_log_messages();
    ASSERT_EQ(messages.size(), 2u) << home.error_log_text();
    EXPECT_EQ(messages[0], "adb cannot tell which device is the Zarvo VR Device: adb: more than one device/emulator");
    EXPECT_NE(messages[1].find("Choose the headset in the Headset list on the Device tab."), std::string::npos);

    state.devices.clear();
    headset.set_state(state);
    ASSERT_TRUE(wait_for([&] { return has_pulled(headset.calls()); }, 15s));
    EXPECT_TRUE(windows_titled("ADB").empty());
}

// A chosen Wi-Fi headset out of range is connected again by itself, every
// 5 s, and the polling goes on with it once it is back.
TEST_F(Program, DroppedWifiHeadsetComesBackByItself)
{
    test::HeadsetState state = test::ready_headset();
    state.attached = false;
    state.wifi = test::WifiSide{.address = "192.168.1.40", .port = 5555, .connected = true};
    headset.set_state(state);
    const std::string serial = state.wifi->serial();
    start(true, {"-s", QString::fromStdString(serial)});
    ASSERT_TRUE(wait_for([&] { return has_pulled(headset.calls()); }, 15s));

    state.wifi->connected = false;
    state.wifi->reachable = false;
    headset.set_state(state);
    headset.clear_calls();
    const test::Args connect{headset.adb(), "connect", serial};
    ASSERT_TRUE(wait_for([&] {
        const Calls calls = headset.calls();
        return std::count(calls.begin(), calls.end(), connect) >= 2;
    }, 20s));
    EXPECT_FALSE(has_pulled(headset.calls()));
    EXPECT_TRUE(windows_titled("ADB").empty());  // reconnecting, not missing

    state.wifi->reachable = true;
    headset.set_state(state);
    ASSERT_TRUE(wait_for([&] { return has_pulled(headset.calls()); }, 20s));
    EXPECT_TRUE(headset.state().wifi->connected);
    EXPECT_EQ(home.error_log_text(), "");
}

}  // namespace
}  // namespace zarvo
