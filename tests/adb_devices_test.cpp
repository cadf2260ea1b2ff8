/*
 * Checks the text parsers for adb's replies. parse_adb_devices turns a device listing into
 * AdbDevice records. The parse_*_answer functions and adb_refusal sort adb's short answers, and
 * version_name_of and is_package_name read and check package data. Each test passes a captured or
 * hand-made string straight to the parser and compares either whole records or single fields. The
 * parameterised suites list their cases as rows; test::PrintTo prints a row as its name, and
 * test::row_name makes that name the case's name.
 */
#include "Common/adb_devices.h"
#include "Common/app_version.h"
#include "support/named_rows.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::PrintTo;

// Builds the record that a line in the "device" state should give, with product and device left
// empty. Callers fill those two in when the line carries product: and device: tokens, and they
// pass wifi and the transport id in themselves.
AdbDevice ready(std::string serial, std::string model, bool wifi, std::string transport)
{
    return {.serial = std::move(serial), .state = AdbDeviceState::device, .state_text = "device",
            .model = std::move(model), .product = "", .device = "",
            .transport_id = std::move(transport), .wifi = wifi};
}

TEST(ParseAdbDevices, ReadsAUsbHeadsetAPhoneAndAWifiHeadsetFromALongListing)
{
    // Lines end in CR LF, and two daemon banner lines come before the header. Both must be passed
    // over, and so must the empty last line, so that exactly three records remain.
    const std::string output =
        "* daemon not running; starting now at tcp:5037\r\n"
        "* daemon started successfully\r\n"
        "List of devices attached\r\n"
        "2G0YC1ZF8B03TQ         device usb:1-1.4 product:zarvo_one model:Zarvo_One device:zarvo transport_id:3\r\n"
        "R58M12ABCDE            device usb:2-1 product:beyond1ltexx model:SM_G973F device:beyond1 transport_id:4\r\n"
        "192.168.1.23:5555      device product:zarvo_one model:Zarvo_One device:zarvo transport_id:5\r\n"
        "\r\n";
    // The records must come back in listing order, because the checks below index them by
    // position.
    const auto devices = parse_adb_devices(output);
    ASSERT_EQ(devices.size(), 3u);

    // The first record is compared whole. Every field must match, down to transport_id "3", and
    // the usb: token must not end up in any field.
    AdbDevice usb = ready("2G0YC1ZF8B03TQ", "Zarvo_One", false, "3");
    usb.product = "zarvo_one";
    usb.device = "zarvo";
    EXPECT_EQ(devices[0], usb);

    // For the second line only the fields that differ are checked: a serial with no colon, its
    // model, and no wifi flag.
    EXPECT_EQ(devices[1].serial, "R58M12ABCDE");
    EXPECT_EQ(devices[1].model, "SM_G973F");
    EXPECT_FALSE(devices[1].wifi);

    // A host:port serial with no usb: token must come back with wifi set, while the other fields
    // are read the same way as for USB.
    AdbDevice wifi = ready("192.168.1.23:5555", "Zarvo_One", true, "5");
    wifi.product = "zarvo_one";
    wifi.device = "zarvo";
    EXPECT_EQ(devices[2], wifi);
}

// One listing line together with the fields it must give. name is printed as the case's name.
struct LineRow {
    const char* name;
    std::string line;
    std::string serial;
    AdbDeviceState state;
    std::string state_text;
    std::string model;
    bool wifi;
};

class DeviceLine : public testing::TestWithParam<LineRow> {};

TEST_P(DeviceLine, GivesSerialStateModelAndAttachment)
{
    const LineRow& row = GetParam();
    // Each row's line is parsed on its own, behind a header that ends in LF, so that exactly one
    // record must result.
    const auto devices = parse_adb_devices("List of devices attached\n" + row.line + "\n");
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].serial, row.serial);
    EXPECT_EQ(devices[0].state, row.state);
    EXPECT_EQ(devices[0].state_text, row.state_text);
    EXPECT_EQ(devices[0].model, row.model);
    EXPECT_EQ(devices[0].wifi, row.wifi);
}

// The no_permissions row shows that state_text keeps the whole multi-word state up to the usb:
// token, and still maps it to no_permissions. The ipv6 and mdns rows are wifi although they have
// no dotted address. A colon serial with a usb: token stays USB. emulator-5554 is not wifi. An
// unknown state word such as recovery maps to other, and its text is kept.
INSTANTIATE_TEST_SUITE_P(
    Lines, DeviceLine,
    testing::Values(
        LineRow{.name = "unauthorized_usb",
                .line = "2G0YC1ZF8B03TQ         unauthorized usb:1-1 transport_id:7",
                .serial = "2G0YC1ZF8B03TQ", .state = AdbDeviceState::unauthorized,
                .state_text = "unauthorized", .model = "", .wifi = false},
        LineRow{.name = "offline_wifi",
                .line = "10.0.0.7:5555          offline transport_id:2",
                .serial = "10.0.0.7:5555", .state = AdbDeviceState::offline,
                .state_text = "offline", .model = "", .wifi = true},
        LineRow{.name = "no_permissions_with_explanation",
                .line = "2G0YC1ZF8B03TQ         no permissions (missing udev rules? user is in the "
                        "plugdev group); see [http://developer.android.com/tools/device.html] usb:1-1 "
                        "transport_id:1",
                .serial = "2G0YC1ZF8B03TQ", .state = AdbDeviceState::no_permissions,
                .state_text = "no permissions (missing udev rules? user is in the plugdev group); "
                              "see [http://developer.android.com/tools/device.html]",
                .model = "", .wifi = false},
        LineRow{.name = "short_listing_with_tab",
                .line = "2G0YC1ZF8B03TQ\tdevice", .serial = "2G0YC1ZF8B03TQ",
                .state = AdbDeviceState::device, .state_text = "device", .model = "", .wifi = false},
        LineRow{.name = "ipv6_host_port",
                .line = "[fe80::1%wlan0]:5555 device product:p model:Zarvo_One device:d transport_id:9",
                .serial = "[fe80::1%wlan0]:5555", .state = AdbDeviceState::device,
                .state_text = "device", .model = "Zarvo_One", .wifi = true},
        LineRow{.name = "mdns_service_name",
                .line = "adb-2G0YC1ZF8B03TQ-vWgJpq._adb-tls-connect._tcp device product:p "
                        "model:Zarvo_One device:d transport_id:4",
                .serial = "adb-2G0YC1ZF8B03TQ-vWgJpq._adb-tls-connect._tcp",
                .state = AdbDeviceState::device, .state_text = "device", .model = "Zarvo_One",
                .wifi = true},
        LineRow{.name = "usb_serial_with_colon_stays_usb",
                .line = "ZX1G:22 device usb:3-2 model:Zarvo_One transport_id:5",
                .serial = "ZX1G:22", .state = AdbDeviceState::device, .state_text = "device",
                .model = "Zarvo_One", .wifi = false},
        LineRow{.name = "serial_with_slash",
                .line = "usb/001/004 device usb:1-4 model:Zarvo_One transport_id:6",
                .serial = "usb/001/004", .state = AdbDeviceState::device, .state_text = "device",
                .model = "Zarvo_One", .wifi = false},
        LineRow{.name = "emulator_is_not_wifi",
                .line = "emulator-5554 device product:sdk model:sdk_gphone device:generic transport_id:1",
                .serial = "emulator-5554", .state = AdbDeviceState::device, .state_text = "device",
                .model = "sdk_gphone", .wifi = false},
        LineRow{.name = "recovery_is_other",
                .line = "2G0YC1ZF8B03TQ recovery usb:1-1 transport_id:2",
                .serial = "2G0YC1ZF8B03TQ", .state = AdbDeviceState::other,
                .state_text = "recovery", .model = "", .wifi = false}),
    test::row_name);

// A single word with no state, an empty line and a CR LF line of spaces all give no record. So do
// banners, an empty input, and a header with nothing after it.
TEST(ParseAdbDevices, PassesOverBannersHeadersAndGarbage)
{
    const std::string output =
        "adb server version (39) doesn't match this client (41); killing...\n"
        "* daemon started successfully\n"
        "List of devices attached\n"
        "lonely\n"
        "\n"
        "   \r\n";
    EXPECT_TRUE(parse_adb_devices(output).empty());
    EXPECT_TRUE(parse_adb_devices("").empty());
    EXPECT_TRUE(parse_adb_devices("List of devices attached\r\n\r\n").empty());
}

TEST(ParseAdbDevices, ReadsALastLineWithoutLineEnd)
{
    // The last line has no line end and uses a tab as the separator, and it must still be read.
    const auto devices = parse_adb_devices("List of devices attached\nA1\tdevice");
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].serial, "A1");
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// Pairs a parser with adb's output. The expected answer is ok plus the line adb answered with,
// without banners or its CR LF.
struct AnswerRow {
    const char* name;
    AdbAnswer (*parse)(std::string_view);
    std::string output;
    bool ok;
    std::string message;
};

class AdbAnswers : public testing::TestWithParam<AnswerRow> {};

TEST_P(AdbAnswers, SayWhetherAdbDidItInItsOwnWords)
{
    const AnswerRow& row = GetParam();
    EXPECT_EQ(row.parse(row.output), (AdbAnswer{row.ok, row.message}));
}

// The wording decides the result: "connected" and "already connected" succeed, while "failed",
// "cannot" and "error:" fail. Empty output gives false with an empty message, not an error.
INSTANTIATE_TEST_SUITE_P(
    Captured, AdbAnswers,
    testing::Values(
        AnswerRow{"connected", parse_connect_answer, "connected to 192.168.1.40:5555\n", true,
                  "connected to 192.168.1.40:5555"},
        AnswerRow{"already_connected_after_banner", parse_connect_answer,
                  "* daemon not running; starting now at tcp:5037\r\n* daemon started successfully\r\n"
                  "already connected to 192.168.1.40:5555\r\n",
                  true, "already connected to 192.168.1.40:5555"},
        AnswerRow{"connect_refused", parse_connect_answer,
                  "failed to connect to '192.168.1.40:5555': Connection refused\n", false,
                  "failed to connect to '192.168.1.40:5555': Connection refused"},
        AnswerRow{"connect_no_route", parse_connect_answer,
                  "cannot connect to 10.0.0.9:5555: No route to host (113)\n", false,
                  "cannot connect to 10.0.0.9:5555: No route to host (113)"},
        AnswerRow{"connect_failed_to_authenticate", parse_connect_answer,
                  "failed to authenticate to 10.0.0.9:5555\n", false, "failed to authenticate to 10.0.0.9:5555"},
        AnswerRow{"paired", parse_pair_answer,
                  "Successfully paired to 10.0.0.7:37099 [guid=adb-ZV3A1B2C3D4E-Zq8vfA]\n", true,
                  "Successfully paired to 10.0.0.7:37099 [guid=adb-ZV3A1B2C3D4E-Zq8vfA]"},
        AnswerRow{"pair_wrong_code", parse_pair_answer, "Failed: Wrong password or connection was dropped.\n",
                  false, "Failed: Wrong password or connection was dropped."},
        AnswerRow{"disconnected", parse_disconnect_answer, "disconnected 10.0.0.7:5555\n", true,
                  "disconnected 10.0.0.7:5555"},
        AnswerRow{"disconnect_unknown", parse_disconnect_answer, "error: no such device '10.0.0.7:5555'\n", false,
                  "error: no such device '10.0.0.7:5555'"},
        AnswerRow{"tcpip", parse_tcpip_answer, "restarting in TCP mode port: 5555\n", true,
                  "restarting in TCP mode port: 5555"},
        AnswerRow{"tcpip_no_device", parse_tcpip_answer, "error: no devices/emulators found\n", false,
                  "error: no devices/emulators found"},
        AnswerRow{"nothing", parse_connect_answer, "", false, ""}),
    test::row_name);

TEST(AdbRefusal, NamesWhyAdbReachedNoDevice)
{
    // Two wordings map to unauthorized and two map to not_found. Text with none of the known
    // phrases, including empty text, gives none.
    EXPECT_EQ(adb_refusal("error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n"),
              AdbRefusal::unauthorized);
    EXPECT_EQ(adb_refusal("error: device still authorizing\n"), AdbRefusal::unauthorized);
    EXPECT_EQ(adb_refusal("error: device offline\n"), AdbRefusal::offline);
    EXPECT_EQ(adb_refusal("adb: device '10.0.0.7:5555' not found\n"), AdbRefusal::not_found);
    EXPECT_EQ(adb_refusal("error: no devices/emulators found\n"), AdbRefusal::not_found);
    EXPECT_EQ(adb_refusal("adb: more than one device/emulator\n"), AdbRefusal::more_than_one);
    EXPECT_EQ(adb_refusal(""), AdbRefusal::none);
    EXPECT_EQ(adb_refusal("eeeeeeee"), AdbRefusal::none);
}

TEST(AppVersion, IsTheFirstVersionNameOfThePackageRecord)
{
    // Only the first versionName= line of the record counts, and its trailing space is dropped.
    // The later versionName=0.9 under hidden system packages is ignored.
    const std::string record =
        "Packages:\r\n  Package [com.zarvo.demo] (3f2a9c1):\r\n    userId=10123\r\n    versionCode=412 minSdk=29\r\n"
        "    versionName=4.1.2-nightly \r\n  Hidden system packages:\r\n    versionName=0.9\r\n";
    EXPECT_EQ(version_name_of(record), "4.1.2-nightly");
    // An answer without the key, an empty value, an empty record, and a key that only ends in
    // versionName all give nullopt.
    EXPECT_EQ(version_name_of("Unable to find package: com.zarvo.demo\n"), std::nullopt);
    EXPECT_EQ(version_name_of("    versionName=\n"), std::nullopt);
    EXPECT_EQ(version_name_of(""), std::nullopt);
    EXPECT_EQ(version_name_of("    myversionName=3\n"), std::nullopt);
}

// Only a package name reaches the headset's shell: anything else could change the command.
TEST(AppVersion, OnlyPackageNamesAreAsked)
{
    // Dot-separated names of letters, digits and underscores pass, and a single segment is enough.
    for (const char* name : {"com.zarvo.demo", "a", "com.x_y.Z9"})
        EXPECT_TRUE(is_package_name(name)) << name;
    // Names are refused for an empty segment, a leading or trailing dot, or any shell character,
    // space, slash, newline, quote or pipe.
    for (const char* name : {"", ".com", "com.", "com..x", "com.x; reboot", "com.x$(id)", "com.x y", "com/x",
                             "com.x\nreboot", "com.\"x\"", "com.x|sh"})
        EXPECT_FALSE(is_package_name(name)) << name;
}

}  // namespace
}  // namespace zarvo
