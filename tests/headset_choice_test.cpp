// The chosen headset against the stand-in's several devices: every child of a
// check sequence reaches it through ANDROID_SERIAL, an unauthorized headset
// gets its own notice, a chosen Wi-Fi headset that went away is connected
// again; and the Wi-Fi steps the Device tab runs.

#include "Common/adb_manager.h"
#include "Common/headset_choice.h"
#include "Common/wifi_link.h"
#include "Common/zarvo_helper.h"
#include "Data/utf8.h"
#include "support/adb_calls.h"
#include "support/core_services.h"
#include "support/fake_headset.h"
#include "support/named_rows.h"
#include "support/recorders.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zarvo {
namespace {

using test::PrintTo;
using Status = ZARVO_DEVICE_STATUS;

// Expected word for word, trailing newline included, when the only headset answers with the state
// "unauthorized". Notices are compared whole, so any change to the program's wording must be made
// here too.
const test::Notice unauthorized_notice{
    "ADB",
    "The Zarvo VR Device does not allow USB debugging from this computer yet. Put the headset on, choose "
    "\"Allow\" when it asks to allow USB debugging, and tick \"Always allow from this computer\".\n"};

// Expected when two devices are listed and no serial is chosen, as in the first pull of
// EveryChildOfTheSequenceReachesTheChosenHeadset.
const test::Notice more_than_one_notice{
    "ADB", "More than one Android device is attached (a phone beside the headset, say), and adb does not know "
           "which one is the Zarvo VR Device. Choose the headset in the Headset list on the Device tab.\n"};

// Runs check sequences through a real ADBManager against a FakeHeadset that lists two devices:
// ZV3A1B2C3D4E from ready_headset and ZV3B9X8Y7W6V added by two_headsets. Every notice raised
// meanwhile is recorded.
class ChosenHeadset : public test::CoreServicesTest {
protected:
    // headset_choice() hands back an object that outlives each test, so the choice is cleared here
    // and again in TearDown. The shared device record is set back to Disconnected and reset, so
    // each test's status checks start from the same point.
    void SetUp() override
    {
        headset_choice().choose({});
        get_device().device_connect_status = Status::Disconnected;
        get_device().reset();
    }
    void TearDown() override { headset_choice().choose({}); }

    // One check sequence: get_csv into the temporary CSV folder. Every effect the tests check
    // comes from it: calls reaching the headset, get_device() fields, the choice's reconnecting
    // state and the notices.
    void pull() { manager.get_csv(get_temp_csv_dir()); }

    // The serials the calls since the last clear reached, each once, in order.
    std::vector<std::string> serials_reached() const
    {
        // Keeps the first sighting of each serial in order. Calls reaching A, A, B, A give {A, B},
        // so a single serial back means no call of the pull went to another device.
        std::vector<std::string> serials;
        for (const auto& call : headset.reached())
            if (std::find(serials.begin(), serials.end(), call.serial) == serials.end())
                serials.push_back(call.serial);
        return serials;
    }

    // Members are built in declaration order, so headset must stay above manager, whose
    // initializer reads headset.adb() and headset.apk_path().
    test::NoticeRecorder notices;
    test::FakeHeadset headset{two_headsets()};
    ADBManager manager{headset.adb(), headset.apk_path()};

    // Static: it needs nothing of the fixture and is called while headset, a member, is still
    // being initialized.
    static test::HeadsetState two_headsets()
    {
        test::HeadsetState state = test::ready_headset();
        state.devices = {test::second_headset("ZV3B9X8Y7W6V")};
        return state;
    }
};

// One fixture through three pulls. With no choice, adb cannot pick and the user gets one notice.
// With the second headset chosen, only its serial is reached, with the same argument vectors as a
// single-headset pull. With the first chosen, the device record takes its name and no new notice
// appears.
TEST_F(ChosenHeadset, EveryChildOfTheSequenceReachesTheChosenHeadset)
{
    // Two headsets and no choice: adb refuses, and the user is sent to the list.
    pull();
    EXPECT_EQ(notices.notices(), std::vector<test::Notice>{more_than_one_notice});
    EXPECT_EQ(get_device().device_connect_status, Status::Disconnected);

    // Cleared so that serials_reached covers only the pull that follows.
    headset.clear_calls();
    headset_choice().choose("ZV3B9X8Y7W6V");
    pull();
    EXPECT_EQ(serials_reached(), std::vector<std::string>{"ZV3B9X8Y7W6V"});
    // The argument vectors stay exactly as they were.
    EXPECT_EQ(headset.calls(), test::expand(test::ready_pull, headset.adb(), path_to_utf8(headset.apk_path()),
                                            path_to_utf8(get_temp_csv_dir())));
    EXPECT_EQ(get_device().device_connect_status, Status::Connected);
    EXPECT_EQ(get_device().device_name.get(), "Zarvo Neo 3 Pro");
    EXPECT_EQ(get_device().device_serial_number.get(), "ZV3B9X8Y7W6V");

    headset.clear_calls();
    headset_choice().choose("ZV3A1B2C3D4E");
    pull();
    // The package names this pull gathered are not empty, so the sequence did more than find the
    // headset.
    EXPECT_EQ(manager.get_package_names().empty(), false);
    EXPECT_EQ(serials_reached(), std::vector<std::string>{"ZV3A1B2C3D4E"});
    EXPECT_EQ(get_device().device_name.get(), "Zarvo Neo 3");
    // Still the one notice from the first pull: the two pulls with a choice added none.
    EXPECT_EQ(notices.notices().size(), 1u);
}

// The notice comes when an unauthorized answer follows something else, not on every pull. Two
// unauthorized pulls give one notice; a pull that finds the headset allowed starts a new run, so
// the next unauthorized pull gives a second.
TEST_F(ChosenHeadset, UnauthorizedIsToldOncePerRunOfSuchAnswers)
{
    test::HeadsetState state = test::ready_headset();
    state.device_state = "unauthorized";
    headset.set_state(state);

    pull();
    pull();
    EXPECT_EQ(notices.notices(), std::vector<test::Notice>{unauthorized_notice});
    EXPECT_EQ(get_device().device_connect_status, Status::Disconnected);
    // The manager's own flag agrees with the shared device record.
    EXPECT_FALSE(manager.isconnected);

    // Allowed: the headset is found; later refused again, told again.
    state.device_state = "device";
    headset.set_state(state);
    pull();
    EXPECT_EQ(get_device().device_connect_status, Status::Connected);
    state.device_state = "unauthorized";
    headset.set_state(state);
    pull();
    // Told again, and never said to be missing.
    EXPECT_EQ(notices.notices(), (std::vector<test::Notice>{unauthorized_notice, unauthorized_notice}));
}

// Restarting core services under zh_CN.UTF-8 switches the notice to its Chinese wording. Only the
// text field is checked here.
TEST_F(ChosenHeadset, UnauthorizedNoticeIsChineseInChina)
{
    restart_core_services("zh_CN.UTF-8");
    test::HeadsetState state = test::ready_headset();
    state.device_state = "unauthorized";
    headset.set_state(state);
    pull();
    ASSERT_EQ(notices.notices().size(), 1u);
    EXPECT_EQ(notices.notices()[0].text,
              "Zarvo设备尚未允许这台电脑进行USB调试。请戴上头显，在询问是否允许USB调试时选择“允许”，"
              "并勾选“一律允许使用这台计算机进行调试”。\n");
}

// A Wi-Fi headset out of range: marked for reconnecting; a connect while it
// is away fails, once back it succeeds and the next sequence finds it.
TEST_F(ChosenHeadset, ADroppedWifiHeadsetIsReconnected)
{
    test::HeadsetState state = test::ready_headset();
    state.attached = false;
    state.wifi = test::WifiSide{.address = "192.168.1.40", .port = 5555, .connected = true};
    headset.set_state(state);
    const std::string serial = state.wifi->serial();
    headset_choice().choose(serial);
    pull();
    EXPECT_EQ(get_device().device_connect_status, Status::Connected);

    // Out of range, neither connected nor reachable, so the next pull loses the chosen serial.
    state.wifi->connected = false;
    state.wifi->reachable = false;
    headset.set_state(state);
    pull();
    EXPECT_TRUE(headset_choice().reconnecting());
    EXPECT_EQ(headset_choice().to_reconnect(), serial);
    EXPECT_EQ(get_device().device_connect_status, Status::Disconnected);
    EXPECT_TRUE(notices.notices().empty());  // reconnecting, not missing
    // reconnect_wifi answers whether the connect succeeded. The headset is unreachable here, so it
    // answers false and the choice stays reconnecting.
    EXPECT_FALSE(reconnect_wifi(headset.adb(), serial));

    state.wifi->reachable = true;
    headset.set_state(state);
    // A successful reconnect_wifi does not by itself clear reconnecting. Only the next pull that
    // reaches the serial does.
    EXPECT_TRUE(reconnect_wifi(headset.adb(), serial));
    EXPECT_TRUE(headset_choice().reconnecting());  // until a sequence reaches it
    pull();
    EXPECT_FALSE(headset_choice().reconnecting());
    EXPECT_EQ(get_device().device_connect_status, Status::Connected);

    // Another choice ends the reconnecting of the old one.
    headset.set_state(test::ready_headset());
    // ready_headset has no Wi-Fi side, so this pull loses the chosen serial again and reconnecting
    // is back on before choose({}) ends it.
    pull();
    EXPECT_TRUE(headset_choice().reconnecting());
    headset_choice().choose({});
    EXPECT_FALSE(headset_choice().reconnecting());
}

// The watcher hears of every turn of the reconnecting state and of nothing else.
TEST_F(ChosenHeadset, ReconnectingWatcherHearsEachTurnOnce)
{
    // Turns counted step by step: choose 0; two mark_lost 1, since a repeat is no turn; two
    // mark_reached 2; a serial not chosen still 2; mark_lost then a new choice 4; mark_lost on the
    // USB serial 4.
    const std::string wifi = "192.168.1.40:5555";
    int turns = 0;
    // The lambda holds turns by reference while headset_choice() outlives the test, so the watcher
    // is replaced with an empty one before the test ends.
    headset_choice().on_reconnecting_change([&] { ++turns; });
    headset_choice().choose(wifi);
    EXPECT_EQ(turns, 0);
    headset_choice().mark_lost(wifi);
    headset_choice().mark_lost(wifi);
    EXPECT_EQ(turns, 1);
    headset_choice().mark_reached(wifi);
    headset_choice().mark_reached(wifi);
    EXPECT_EQ(turns, 2);
    headset_choice().mark_lost("192.168.1.41:5555");  // not the chosen one
    EXPECT_EQ(turns, 2);
    headset_choice().mark_lost(wifi);
    headset_choice().choose("ZV3B9X8Y7W6V");  // another choice ends the reconnecting
    EXPECT_EQ(turns, 4);
    headset_choice().mark_lost("ZV3B9X8Y7W6V");  // USB: never reconnected
    EXPECT_EQ(turns, 4);
    // An empty callback removes the watcher. The mark_lost below turns reconnecting on, yet turns
    // stays at 4.
    headset_choice().on_reconnecting_change({});
    headset_choice().choose(wifi);
    headset_choice().mark_lost(wifi);
    EXPECT_EQ(turns, 4);
}

// A chosen USB serial missing from the listed devices is lost without being marked for
// reconnecting, unlike the Wi-Fi case above.
TEST_F(ChosenHeadset, AUsbHeadsetThatGoesIsNotReconnected)
{
    headset_choice().choose("ZV3B9X8Y7W6V");
    headset.set_state(test::ready_headset());
    pull();
    EXPECT_FALSE(headset_choice().reconnecting());
}

// Calls the Wi-Fi steps directly on a FakeHeadset, with no core services and no manager. TearDown
// still clears the choice in case a step made one.
class WifiSteps : public testing::Test {
protected:
    void TearDown() override { headset_choice().choose({}); }
};

// Expected order: ask the USB headset for its wlan0 address, switch it to TCP port 5555, connect
// to that address with no serial, then list devices. The new serial is the address followed by
// :5555.
TEST_F(WifiSteps, SwitchAUsbHeadsetToWifi)
{
    test::HeadsetState state = test::ready_headset();
    state.wifi = test::WifiSide{.address = "192.168.1.40"};
    test::FakeHeadset headset(state);

    const WifiOutcome outcome = switch_to_wifi(headset.adb(), "ZV3A1B2C3D4E");
    EXPECT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.serial, "192.168.1.40:5555");
    // Each Reached pairs the serial a call went to (empty when none was given) with the arguments
    // after the adb path.
    const std::vector<test::Reached> expected{
        {"ZV3A1B2C3D4E", {"shell", "ip -f inet addr show wlan0"}},
        {"ZV3A1B2C3D4E", {"tcpip", "5555"}},
        {"", {"connect", "192.168.1.40:5555"}},
        {"", {"devices", "-l"}},
    };
    EXPECT_EQ(headset.reached(), expected);

    EXPECT_TRUE(disconnect_wifi(headset.adb(), outcome.serial).ok);
    // disconnect_wifi leaves the headset's Wi-Fi side not connected.
    EXPECT_FALSE(headset.state().wifi->connected);
}

// With no Wi-Fi side, the address query is the only call. switch_to_wifi stops before tcpip and
// says why in its message.
TEST_F(WifiSteps, SwitchNeedsAWifiAddress)
{
    test::FakeHeadset headset(test::ready_headset());
    const WifiOutcome outcome = switch_to_wifi(headset.adb(), "ZV3A1B2C3D4E");
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find("no Wi-Fi address"), std::string::npos) << outcome.message;
    EXPECT_EQ(headset.reached().size(), 1u);  // nothing restarted
}

TEST_F(WifiSteps, PairThenConnect)
{
    test::HeadsetState state = test::ready_headset();
    state.attached = false;
    state.wifi = test::WifiSide{.address = "10.0.0.7", .port = 41235, .pairing_address = "10.0.0.7:37099",
                                .pairing_code = "482913"};
    test::FakeHeadset headset(state);
    const WifiAddress address{"10.0.0.7", 41235};
    const WifiAddress pairing{"10.0.0.7", 37099};

    const WifiOutcome wrong = connect_over_wifi(headset.adb(), address, pairing, "000000");
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.message, "Failed: Wrong password or connection was dropped.");
    EXPECT_EQ(headset.reached().size(), 1u);  // no connect after a failed pair

    const WifiOutcome outcome = connect_over_wifi(headset.adb(), address, pairing, "482913");
    EXPECT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.serial, "10.0.0.7:41235");
}

// Reaching a headset that is unauthorized counts as failure. No serial is returned, so nothing can
// be chosen, and the message asks the user to allow debugging.
TEST_F(WifiSteps, ConnectToAnUnauthorizedHeadsetChoosesNothing)
{
    test::HeadsetState state = test::ready_headset();
    state.attached = false;
    state.device_state = "unauthorized";
    state.wifi = test::WifiSide{.address = "10.0.0.8", .port = 5555};
    test::FakeHeadset headset(state);
    const WifiOutcome outcome = connect_over_wifi(headset.adb(), {"10.0.0.8", 5555}, std::nullopt, {});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.serial, "");
    EXPECT_NE(outcome.message.find("allow debugging"), std::string::npos) << outcome.message;
}

// With adb removed, list_devices returns no devices and puts the reason in problem instead of
// failing the call.
TEST_F(WifiSteps, DeviceListWithoutAdbSaysWhy)
{
    test::FakeHeadset headset;
    headset.remove_adb();
    const DeviceList list = list_devices(headset.adb());
    EXPECT_TRUE(list.devices.empty());
    EXPECT_NE(list.problem.find("cannot be found"), std::string::npos) << list.problem;
}

}  // namespace
}  // namespace zarvo
