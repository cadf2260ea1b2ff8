// The Device tab's Headset list and Wi-Fi dialog in the real window, against
// the stand-in's several devices; and the program's options.

#include "Common/headset_choice.h"
#include "program_options.h"
#include "support/named_rows.h"
#include "support/window_fixture.h"
#include "wifi_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <thread>

namespace zarvo {
namespace {

using test::PrintTo;
using test::WindowFixture;

// The same two devices as in the choice tests: ready_headset's ZV3A1B2C3D4E plus ZV3B9X8Y7W6V,
// which the list shows as the Neo 3 and the Neo 3 Pro.
test::HeadsetState two_headsets()
{
    test::HeadsetState state = test::ready_headset();
    state.devices = {test::second_headset("ZV3B9X8Y7W6V")};
    return state;
}

// Opens the real main window through WindowFixture. The choice outlives each test, so it is
// cleared after the base SetUp and again at the end.
class HeadsetPanelTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        headset_choice().choose({});
    }
    void TearDown() override { headset_choice().choose({}); }

    // Item texts top to bottom, so a whole list compares in one check.
    static QStringList entries(const QComboBox& list)
    {
        QStringList texts;
        for (int i = 0; i < list.count(); ++i)
            texts << list.itemText(i);
        return texts;
    }

    // Lets the panel's worker finish what it was given.
    static bool settle(HeadsetPanel& panel) { return wait_until([&] { return !panel.busy(); }, 10000); }
};

// The list starts with only Default and asks adb nothing until Refresh; one devices -l then fills
// it as name, link and serial. setCurrentIndex does not emit activated, which Qt sends only for
// user picks, so the test emits it to make the pick. Default at index 0 chooses the empty serial.
TEST_F(HeadsetPanelTest, ListsTheDevicesOnRefreshOnlyAndPicksOne)
{
    headset.set_state(two_headsets());
    const auto window = open_window(false);
    HeadsetPanel& panel = *window->headset_panel;
    EXPECT_EQ(entries(*panel.headset_list), QStringList{"Default"});
    EXPECT_TRUE(headset.calls().empty());  // nothing asked before the user opens the list

    panel.refresh_button->click();
    // Refresh runs on the panel's worker, so the entries arrive later and are waited for.
    ASSERT_TRUE(wait_until([&] { return panel.headset_list->count() == 3; }));
    EXPECT_EQ(entries(*panel.headset_list), (QStringList{"Default", "Zarvo Neo 3 (USB) ZV3A1B2C3D4E",
                                                         "Zarvo Neo 3 Pro (USB) ZV3B9X8Y7W6V"}));
    EXPECT_EQ(headset.calls(), (std::vector<test::Args>{{headset.adb(), "devices", "-l"}}));

    panel.headset_list->setCurrentIndex(2);
    emit panel.headset_list->activated(2);
    EXPECT_EQ(headset_choice().serial(), "ZV3B9X8Y7W6V");
    // For a headset on USB, switching is offered and disconnecting is not.
    EXPECT_TRUE(panel.switch_button->isEnabled());
    EXPECT_FALSE(panel.disconnect_button->isEnabled());

    emit panel.headset_list->activated(0);
    EXPECT_EQ(headset_choice().serial(), "");
}

// The check sequences mark the chosen Wi-Fi headset lost and reached on the
// device poller's thread; the label follows, told of each turn.
TEST_F(HeadsetPanelTest, ReconnectingLabelFollowsTheHeadsetFromAnotherThread)
{
    // mark_lost and mark_reached run on a thread that is joined at once. The label still changes
    // only later, so each change is waited for rather than checked right after join.
    const std::string serial = "192.168.1.40:5555";
    const auto window = open_window(false);
    HeadsetPanel& panel = *window->headset_panel;
    headset_choice().choose(serial);
    EXPECT_EQ(panel.link_label->text(), "");

    std::thread([&] { headset_choice().mark_lost(serial); }).join();
    EXPECT_TRUE(wait_until([&] { return panel.link_label->text() == "Reconnecting\u2026"; }, 2000));
    std::thread([&] { headset_choice().mark_reached(serial); }).join();
    EXPECT_TRUE(wait_until([&] { return panel.link_label->text().isEmpty(); }, 2000));
}

// With the workers running, the Device tab's figures follow the pick.
TEST_F(HeadsetPanelTest, DeviceTabFollowsTheChosenHeadset)
{
    // Chosen before the window opens, so the list shows the bare serial: it holds no device names
    // until Refresh. open_window(true) starts the workers that fill the device labels.
    headset.set_state(two_headsets());
    headset_choice().choose("ZV3B9X8Y7W6V");
    const auto window = open_window(true);
    window->tab_parent->setCurrentIndex(0);
    EXPECT_EQ(window->headset_panel->headset_list->currentText(), "ZV3B9X8Y7W6V");  // chosen at start
    ASSERT_TRUE(wait_until([&] { return window->device_name_lable->text() == "Zarvo Neo 3 Pro"; }, 15000));
    EXPECT_EQ(window->device_serial_number_lable->text(), "ZV3B9X8Y7W6V");

    // Picked in the list: every later child goes to the other headset.
    window->headset_panel->refresh_button->click();
    ASSERT_TRUE(wait_until([&] { return window->headset_panel->headset_list->count() == 3; }));
    // After Refresh, index 1 is ZV3A1B2C3D4E; index 0 is Default.
    emit window->headset_panel->headset_list->activated(1);
    ASSERT_TRUE(wait_until([&] { return window->device_name_lable->text() == "Zarvo Neo 3"; }, 15000));
    EXPECT_EQ(window->device_serial_number_lable->text(), "ZV3A1B2C3D4E");
    // Cleared only once the labels have turned. Then at least 20 calls are awaited, so calls from
    // several sequences are each checked against the new serial.
    headset.clear_calls();
    ASSERT_TRUE(wait_until([&] { return headset.reached().size() >= 20; }, 15000));
    for (const auto& call : headset.reached())
        EXPECT_EQ(call.serial, "ZV3A1B2C3D4E") << call.vector.front();
    EXPECT_TRUE(notices.notices().empty());
}

// Bad input is refused in the dialog before any adb call: an octet above 255 is named as not IPv4,
// and a code without a pairing address gets its own answer. A plain connect disables the button
// while it runs, then chooses the Wi-Fi serial, selects it in the list and enables Disconnect,
// which undoes all of it.
TEST_F(HeadsetPanelTest, WifiDialogRunsNothingOnBadInputAndPicksTheConnectedHeadset)
{
    test::HeadsetState state = test::ready_headset();
    state.wifi = test::WifiSide{.address = "192.168.1.40", .port = 5555};
    headset.set_state(state);
    const auto window = open_window(false);
    HeadsetPanel& panel = *window->headset_panel;
    panel.wifi_button->click();
    ASSERT_TRUE(panel.wifi_dialog);
    WifiDialog& dialog = *panel.wifi_dialog;

    dialog.address->setText("192.168.1.400");
    dialog.connect_button->click();
    EXPECT_TRUE(dialog.answer->text().contains("IPv4")) << dialog.answer->text().toStdString();
    dialog.address->setText("192.168.1.40");
    dialog.pairing_code->setText("12345");
    dialog.connect_button->click();
    EXPECT_TRUE(dialog.answer->text().startsWith("Pairing address")) << dialog.answer->text().toStdString();
    // Waiting for the worker first keeps the empty call list from being checked before a late call
    // could arrive.
    EXPECT_TRUE(settle(panel));
    EXPECT_TRUE(headset.calls().empty());

    dialog.pairing_code->clear();
    dialog.connect_button->click();
    EXPECT_FALSE(dialog.connect_button->isEnabled());
    ASSERT_TRUE(wait_until([&] { return dialog.connect_button->isEnabled(); }, 10000));
    EXPECT_TRUE(dialog.answer->text().contains("connected to 192.168.1.40:5555"))
        << dialog.answer->text().toStdString();
    EXPECT_EQ(headset_choice().serial(), "192.168.1.40:5555");
    EXPECT_EQ(panel.headset_list->currentText(), "Zarvo Neo 3 (Wi-Fi) 192.168.1.40:5555");
    EXPECT_TRUE(panel.disconnect_button->isEnabled());
    EXPECT_EQ(headset.calls().front(), (test::Args{headset.adb(), "connect", "192.168.1.40:5555"}));

    panel.disconnect_button->click();
    EXPECT_TRUE(settle(panel));
    EXPECT_EQ(headset_choice().serial(), "");
    EXPECT_FALSE(headset.state().wifi->connected);
    EXPECT_EQ(panel.answer_label->text(), "disconnected 192.168.1.40:5555");
}

// Right after start, with nothing chosen and the list never asked for, one
// press switches the one headset on USB to Wi-Fi and picks it.
TEST_F(HeadsetPanelTest, SwitchToWifiTakesOnePressAfterStart)
{
    // Nothing chosen and no Refresh yet. The press lists devices itself, finds the one USB
    // headset, runs tcpip 5555 among its calls and chooses the resulting Wi-Fi serial.
    test::HeadsetState state = test::ready_headset();
    state.wifi = test::WifiSide{.address = "192.168.1.40", .port = 5555};
    headset.set_state(state);
    const auto window = open_window(false);
    HeadsetPanel& panel = *window->headset_panel;

    panel.switch_button->click();
    EXPECT_TRUE(settle(panel));

    EXPECT_EQ(headset_choice().serial(), "192.168.1.40:5555") << panel.answer_label->text().toStdString();
    EXPECT_TRUE(headset.state().wifi->connected);
    EXPECT_EQ(panel.headset_list->currentText(), "Zarvo Neo 3 (Wi-Fi) 192.168.1.40:5555");
    const auto calls = headset.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), (test::Args{headset.adb(), "devices", "-l"}));
    EXPECT_NE(std::find(calls.begin(), calls.end(), test::Args{headset.adb(), "tcpip", "5555"}), calls.end());
}

// Two headsets on USB and none chosen: the press asks which one.
TEST_F(HeadsetPanelTest, SwitchToWifiWithTwoOnUsbAsksForThePick)
{
    // Two headsets on USB and no choice. The press lists devices, which fills the list, and stops
    // with a message without running anything else.
    headset.set_state(two_headsets());
    const auto window = open_window(false);
    HeadsetPanel& panel = *window->headset_panel;

    panel.switch_button->click();
    EXPECT_TRUE(settle(panel));

    EXPECT_EQ(panel.answer_label->text(), "Pick the headset attached by USB in the Headset list first.");
    EXPECT_EQ(panel.headset_list->count(), 3);
    EXPECT_EQ(headset.calls(), (std::vector<test::Args>{{headset.adb(), "devices", "-l"}}));
}

// good: a request comes back. pairs: that request carries a pairing step.
struct RequestRow {
    const char* name;
    std::string address, pairing_address, code;
    bool good;
    bool pairs;
};

class WifiRequestTable : public testing::TestWithParam<RequestRow> {};

// The pairing code and pairing address go together: either both, with the pairing address holding
// a port, or neither. A headset address of three parts is refused outright. Pairing is checked
// only when a request came back.
TEST_P(WifiRequestTable, PairsOnlyWithAddressAndCodeBothGood)
{
    const RequestRow& row = GetParam();
    const WifiRequestCheck check = check_wifi_request(row.address, row.pairing_address, row.code);
    EXPECT_EQ(check.request.has_value(), row.good) << check.problem;
    if (check.request) {
        EXPECT_EQ(check.request->pairing.has_value(), row.pairs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WifiRequestTable,
    testing::Values(RequestRow{"connect_only", "10.0.0.7", "", "", true, false},
                    RequestRow{"pair_and_connect", "10.0.0.7:41235", "10.0.0.7:37099", "482913", true, true},
                    RequestRow{"code_without_pairing_address", "10.0.0.7", "", "482913", false, false},
                    RequestRow{"pairing_address_without_code", "10.0.0.7", "10.0.0.7:37099", "", false, false},
                    RequestRow{"pairing_address_without_port", "10.0.0.7", "10.0.0.7", "482913", false, false},
                    RequestRow{"bad_headset_address", "10.0.0", "10.0.0.7:37099", "482913", false, false}),
    test::row_name);

// An exit_status of -1 marks rows whose arguments give options to start with. Otherwise the row
// holds the expected exit status and a piece of the text returned instead.
struct OptionsRow {
    const char* name;
    QStringList arguments;
    int exit_status;  // -1: starts
    std::string serial;
    std::string text_part;
};

class ProgramOptionsTable : public testing::TestWithParam<OptionsRow> {};

TEST_P(ProgramOptionsTable, StartOrEndWithAClearWord)
{
    const OptionsRow& row = GetParam();
    // The first element stands for the program path, so each row's arguments start after it.
    const OptionsParse parse = parse_program_options(QStringList{"/opt/zarvo/zarvo_performance_tool"} + row.arguments);
    if (row.exit_status < 0) {
        ASSERT_TRUE(parse.options) << parse.text;
        EXPECT_EQ(parse.options->serial, row.serial);
    } else {
        EXPECT_FALSE(parse.options);
        EXPECT_EQ(parse.exit_status, row.exit_status);
        EXPECT_NE(parse.text.find(row.text_part), std::string::npos) << parse.text;
    }
}

// --help ends with status 0 and the usage. An unknown option, a --serial with no value and a stray
// word each end with 2. -platform offscreen is accepted and leaves the serial empty.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProgramOptionsTable,
    testing::Values(OptionsRow{"none", {}, -1, "", ""},
                    OptionsRow{"serial_long", {"--serial", "ZV3B9X8Y7W6V"}, -1, "ZV3B9X8Y7W6V", ""},
                    OptionsRow{"serial_equals", {"--serial=192.168.1.40:5555"}, -1, "192.168.1.40:5555", ""},
                    OptionsRow{"serial_short", {"-s", "ZV3B9X8Y7W6V"}, -1, "ZV3B9X8Y7W6V", ""},
                    OptionsRow{"qt_platform_passes", {"-platform", "offscreen"}, -1, "", ""},
                    OptionsRow{"help", {"--help"}, 0, "", "--serial <SERIAL>"},
                    OptionsRow{"unknown", {"--colour"}, 2, "", "Unknown option 'colour'"},
                    OptionsRow{"serial_without_value", {"--serial"}, 2, "", "Missing value after '--serial'"},
                    OptionsRow{"stray_argument", {"headset"}, 2, "", "unexpected argument 'headset'"}),
    test::row_name);

}  // namespace
}  // namespace zarvo
