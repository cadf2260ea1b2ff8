// The stand-in adb with several devices behind it: adb's device list, the
// device each command reaches, the states adb refuses in, and the Wi-Fi side
// (tcpip, connect, pair, disconnect, a headset that goes and comes back).

#include "Common/adb_devices.h"
#include "support/fake_headset.h"
#include "support/named_rows.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace zarvo {
namespace {

using test::PrintTo;

// What one run of the headset's adb printed and how it ended; status stays -1 only when ask gives
// up and returns a default Answer.
struct Answer {
    std::string out;
    std::string err;
    int status = -1;
};

// Runs headset.adb() with each element of args as its own argument, waits with no time limit, and
// returns stdout, stderr and the exit code. ANDROID_SERIAL is removed from the inherited
// environment first, so a value left in the test process cannot pick the device; it is set again
// only when serial is given.
Answer ask(const test::FakeHeadset& headset, const test::Args& args, const std::optional<std::string>& serial = {})
{
    QStringList arguments;
    for (const auto& arg : args)
        arguments << QString::fromStdString(arg);
    QProcess adb;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.remove("ANDROID_SERIAL");
    if (serial)
        environment.insert("ANDROID_SERIAL", QString::fromStdString(*serial));
    adb.setProcessEnvironment(environment);
    adb.start(QString::fromStdString(headset.adb()), arguments);
    // With -1 there is no timeout, so false means the run failed to start or crashed; the default
    // Answer then fails every status check.
    if (!adb.waitForFinished(-1))
        return {};
    return {adb.readAllStandardOutput().toStdString(), adb.readAllStandardError().toStdString(), adb.exitCode()};
}

// The shell text stays one argument, and reached() entries are compared against this exact vector.
const test::Args get_model{"shell", "getprop ro.product.model"};

class FakeAdbDevices : public testing::Test {
protected:
    // Each test gets a fresh headset built from crowded_desk(), listed as four devices: a USB
    // headset, an unauthorized one, a headset over Wi-Fi and a phone.
    test::FakeHeadset headset{test::crowded_desk()};
};

TEST_F(FakeAdbDevices, ListsEveryDeviceAsAdbDoes)
{
    const Answer answer = ask(headset, {"devices", "-l"});
    ASSERT_EQ(answer.status, 0) << answer.err;
    // The checks fix the listing order and show that an unauthorized row carries no model and that
    // only the address row counts as Wi-Fi.
    const auto devices = parse_adb_devices(answer.out);
    ASSERT_EQ(devices.size(), 4u) << answer.out;
    EXPECT_EQ(devices[0].serial, "ZV3A1B2C3D4E");
    EXPECT_EQ(devices[0].model, "Zarvo_Neo_3");
    EXPECT_FALSE(devices[0].wifi);
    EXPECT_EQ(devices[1].serial, "ZV3W41T1NG00");
    EXPECT_EQ(devices[1].state, AdbDeviceState::unauthorized);
    EXPECT_EQ(devices[1].model, "");
    EXPECT_EQ(devices[2].serial, "192.168.1.41:5555");
    EXPECT_EQ(devices[2].model, "Zarvo_Neo_3_Pro");
    EXPECT_TRUE(devices[2].wifi);
    EXPECT_EQ(devices[3].serial, "R58M40ABCDE");
    // reached() holds one entry per run: the serial the command went to, empty for this
    // device-less command, then its arguments.
    EXPECT_EQ(headset.reached(), (std::vector<test::Reached>{{"", {"devices", "-l"}}}));
}

// One row: the serial put in ANDROID_SERIAL (nullopt leaves the choice to adb), the expected
// status and stdout, the start of stderr, and the serial reached() should hold, empty when adb
// refuses.
struct ReachCase {
    const char* name;
    std::optional<std::string> serial;
    int status;
    std::string out;
    std::string err_start;
    std::string reached;
};

class FakeAdbReach : public FakeAdbDevices, public testing::WithParamInterface<ReachCase> {};

TEST_P(FakeAdbReach, AnswersAsTheDeviceAndRecordsWhichOne)
{
    const ReachCase& row = GetParam();
    const Answer answer = ask(headset, get_model, row.serial);
    EXPECT_EQ(answer.status, row.status);
    EXPECT_EQ(answer.out, row.out);
    // Only the first err_start.size() bytes of stderr are compared, so an empty err_start accepts
    // any stderr.
    EXPECT_EQ(answer.err.substr(0, row.err_start.size()), row.err_start) << answer.err;
    // A refused run is still recorded, with an empty serial, so every row expects exactly one
    // entry.
    EXPECT_EQ(headset.reached(), (std::vector<test::Reached>{{row.reached, get_model}}));
}

// With four devices and no serial adb refuses; a named serial that is unauthorized or unknown
// fails with its own message on stderr.
INSTANTIATE_TEST_SUITE_P(
    Cases, FakeAdbReach,
    testing::Values(
        ReachCase{.name = "NoChoiceAmongSeveral", .serial = std::nullopt, .status = 1, .out = "",
                  .err_start = "adb: more than one device/emulator\n", .reached = ""},
        ReachCase{.name = "FirstHeadset", .serial = "ZV3A1B2C3D4E", .status = 0, .out = "Zarvo Neo 3\n",
                  .err_start = "", .reached = "ZV3A1B2C3D4E"},
        ReachCase{.name = "WifiHeadsetByAddress", .serial = "192.168.1.41:5555", .status = 0,
                  .out = "Zarvo Neo 3 Pro\n", .err_start = "", .reached = "192.168.1.41:5555"},
        ReachCase{.name = "Unauthorized", .serial = "ZV3W41T1NG00", .status = 1, .out = "",
                  .err_start = "error: device unauthorized.\n", .reached = ""},
        ReachCase{.name = "Phone", .serial = "R58M40ABCDE", .status = 0, .out = "SM-G991B\n", .err_start = "",
                  .reached = "R58M40ABCDE"},
        ReachCase{.name = "Unknown", .serial = "NOPE", .status = 1, .out = "",
                  .err_start = "adb: device 'NOPE' not found\n", .reached = ""}),
    test::row_name);

TEST_F(FakeAdbDevices, ChangesOnlyTheDeviceReached)
{
    ASSERT_EQ(ask(headset, {"shell", "setprop persist.sys.metricstool.recordCSV true"}, "192.168.1.41:5555").status,
              0);
    const auto state = headset.state();
    // The top-level properties stay "false" while those of state.devices.at(1) turn "true", so the
    // setprop changed the addressed device and no other.
    EXPECT_EQ(state.properties.at("persist.sys.metricstool.recordCSV"), "false");
    EXPECT_EQ(state.devices.at(1).properties.at("persist.sys.metricstool.recordCSV"), "true");
}

// A USB headset switched to Wi-Fi: its address read, adb on it restarted on
// port 5555, connected; then out of range (offline), disconnected.
TEST(FakeAdbWifi, SwitchConnectGoOfflineDisconnect)
{
    test::HeadsetState state = test::ready_headset();
    // Giving the headset a Wi-Fi address makes the wlan0 query and the Wi-Fi commands below
    // answer; the port is left unset here.
    state.wifi = test::WifiSide{.address = "192.168.1.40"};
    test::FakeHeadset headset(state);
    const std::string wifi = "192.168.1.40:5555";

    EXPECT_NE(ask(headset, {"shell", "ip -f inet addr show wlan0"}).out.find("inet 192.168.1.40/24 "),
              std::string::npos);
    // Before tcpip nothing listens on port 5555, so connect fails with no route to host.
    EXPECT_EQ(ask(headset, {"connect", wifi}).out, "failed to connect to '" + wifi + "': No route to host\n");
    // tcpip must reach the USB headset by its serial; only then does connect succeed, and a second
    // connect reports it already connected.
    EXPECT_EQ(ask(headset, {"tcpip", "5555"}, "ZV3A1B2C3D4E").out, "restarting in TCP mode port: 5555\n");
    EXPECT_EQ(ask(headset, {"connect", wifi}).out, "connected to " + wifi + "\n");
    EXPECT_EQ(ask(headset, {"connect", wifi}).out, "already connected to " + wifi + "\n");
    EXPECT_EQ(ask(headset, get_model, wifi).out, "Zarvo Neo 3\n");

    state = headset.state();
    // Marking the Wi-Fi side unreachable keeps the connection listed, as a second row in the
    // offline state, and commands sent to it fail.
    state.wifi->reachable = false;
    headset.set_state(state);
    const auto listed = parse_adb_devices(ask(headset, {"devices", "-l"}).out);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].state, AdbDeviceState::offline);
    EXPECT_EQ(ask(headset, get_model, wifi).err, "error: device offline\n");

    // After disconnect the address is unknown to adb, so a command sent to it is not found and a
    // second disconnect fails on stderr.
    EXPECT_EQ(ask(headset, {"disconnect", wifi}).out, "disconnected " + wifi + "\n");
    EXPECT_EQ(ask(headset, get_model, wifi).err, "adb: device '" + wifi + "' not found\n");
    EXPECT_EQ(ask(headset, {"disconnect", wifi}).err, "error: no such device '" + wifi + "'\n");
}

TEST(FakeAdbWifi, ConnectsOnlyOncePairedWithTheRightCode)
{
    test::HeadsetState state = test::ready_headset();
    // With no USB device attached, the Wi-Fi connection made below becomes the only device, so
    // get_model works without a serial.
    state.attached = false;
    state.wifi = test::WifiSide{.address = "10.0.0.7", .port = 41235, .pairing_address = "10.0.0.7:37099",
                                .pairing_code = "482913"};
    test::FakeHeadset headset(state);

    // Connect fails before pairing; a wrong code exits 1 and leaves the headset unpaired, and only
    // the matching code lets connect succeed.
    EXPECT_FALSE(parse_connect_answer(ask(headset, {"connect", "10.0.0.7:41235"}).out).ok);
    const Answer wrong = ask(headset, {"pair", "10.0.0.7:37099", "111111"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_FALSE(parse_pair_answer(wrong.out).ok);
    EXPECT_TRUE(parse_pair_answer(ask(headset, {"pair", "10.0.0.7:37099", "482913"}).out).ok);
    EXPECT_TRUE(parse_connect_answer(ask(headset, {"connect", "10.0.0.7:41235"}).out).ok);
    EXPECT_EQ(ask(headset, get_model).out, "Zarvo Neo 3\n");  // the only device now
}

}  // namespace
}  // namespace zarvo
