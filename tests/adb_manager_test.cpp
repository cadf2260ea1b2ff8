// The adb manager driven against the stand-in adb: the argument vectors it
// issues, the notices, the device record and the error log.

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
#include <array>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;
using test::Args;
using test::HeadsetState;
using Status = ZARVO_DEVICE_STATUS;
using test::Calls;
using test::get_model;
using test::get_serial;
using test::get_version;
using test::identity;
using test::install;
using test::join;
using test::list_packages;
using test::list_running;
using test::list_services;
using test::pull_temp;
using test::ready_pull;
using test::ready_running;
using test::record_on;
using test::start_service;

// Expected notices are title and text pairs, compared exactly, including the full-width comma and
// the trailing newline.
const test::Notice device_notice{"ADB", "Zarvo Device not found，please connect with usb\n"};
const test::Notice adb_notice{"ADB", "adb not found, please add adb to environment variables.\n"};
const test::Notice adb_not_runnable_notice{
    "ADB", "adb is there but cannot be run: the file is not executable. Please make it executable or replace it.\n"};
const test::Notice adb_not_a_program_notice{
    "ADB", "adb is there but cannot be run: this system cannot start it (a program for another system, or a "
           "script whose interpreter is missing). Please replace it with the platform-tools adb for this "
           "computer.\n"};
const test::Notice apk_notice{"APK", "Please install Zarvo_Performance_Tool apk to Zarvo Device.\n"};

// What get_package_names must return for the ready headset: the two activity lines, with no line
// end after the last one.
const std::string running_text =
    "Run #1: ActivityRecord{4c2e u0 com.zarvo.demo/.MainActivity t12}\n"
    "        Run #0: ActivityRecord{91d0 u0 com.zarvo.vraio.home/.HomeActivity t2}";
// adb's summary of a one-file pull, which execute_command returns trimmed.
const std::string pulled_text = "/sdcard/Performance/: 1 files pulled, 0 skipped.";

// A phone attached beside the ready headset, and no headset chosen.
HeadsetState phone_beside_the_headset()
{
    // The headset itself stays ready. The phone is added as a second device, so adb answers that
    // there is more than one device.
    auto state = test::ready_headset();
    auto phone = test::other_android_device();
    phone.serial = "R58M40ABCDE";
    state.devices = {phone};
    return state;
}

const test::Notice more_than_one_notice{
    "ADB", "More than one Android device is attached (a phone beside the headset, say), and adb does not know "
           "which one is the Zarvo VR Device. Choose the headset in the Headset list on the Device tab.\n"};

HeadsetState companion_missing()
{
    auto state = test::ready_headset();
    // Removes only the companion package; the service package stays in the list.
    std::erase(state.packages, "com.zarvo.vraio.metricstool");
    return state;
}

HeadsetState companion_install_fails()
{
    auto state = companion_missing();
    state.install_fails = true;
    return state;
}

HeadsetState only_service_package_listed()
{
    auto state = test::ready_headset();
    // The service package's name starts with the companion's name, yet the calls still include
    // install. The companion must therefore be matched by its whole name, not as a prefix.
    state.packages = {"com.zarvo.vraio.home", "com.zarvo.vraio.metricstool.server"};
    return state;
}

HeadsetState service_stopped()
{
    auto state = test::ready_headset();
    state.service_running = false;
    return state;
}

// The listing names the service's package (another service of it runs), but
// not the metrics service's class.
HeadsetState other_service_of_the_package()
{
    auto state = service_stopped();
    // With only this line, start_service is still issued, so a running service of the same package
    // does not count.
    state.service_lines = {"  * ServiceRecord{1a2b u0 com.zarvo.vraio.metricstool.server/.UploadService}"};
    return state;
}

HeadsetState crlf_line_ends()
{
    auto state = test::ready_headset();
    // Every reply ends its lines in CR LF. The calls and running text must be the same as in the
    // LF case.
    state.line_end = "\r\n";
    return state;
}

HeadsetState invalid_utf8_for(const std::string& key, HeadsetState state = test::ready_headset())
{
    // The reply to the command keyed by this text becomes invalid UTF-8. By default the rest of
    // the headset is ready.
    state.invalid_utf8_for = key;
    return state;
}

class AdbManagerTest : public test::CoreServicesTest {
protected:
    // Each test starts from a reset, disconnected device record, so that expectations about status
    // and identity begin from known values.
    AdbManagerTest()
    {
        get_device().device_connect_status = Status::Disconnected;
        get_device().reset();
    }

    // Fills in the placeholders and puts adb's path first.
    Calls expand(const Calls& calls, const fs::path& destination) const
    {
        // Turns the placeholders in the expected calls into the headset's adb path, its apk path
        // and the pull destination.
        return test::expand(calls, headset.adb(), path_to_utf8(headset.apk_path()), path_to_utf8(destination));
    }
    // Polls pull into the temporary CSV folder, so that folder is the default destination.
    Calls expand(const Calls& calls) const { return expand(calls, get_temp_csv_dir()); }

    // Where a successful poll leaves the headset's log: in the log store, not in the pull folder.
    fs::path pulled_log() const { return get_log_store_dir() / test::FakeHeadset::log_name; }

    test::NoticeRecorder notices;
    test::FakeHeadset headset;
    // Declared after headset, and members are initialised in declaration order, so adb() and
    // apk_path() are ready when this is built.
    ADBManager manager{headset.adb(), headset.apk_path()};
};

// Each row polls like the device poller (pulls, then asks what runs).
struct PollCase {
    // One poll scenario: the headset state, whether the apk file is placed, and how many pulls run
    // before one running-activities query. It also holds the exact calls, notices, error log
    // messages and final status expected.
    const char* name;
    HeadsetState (*headset)();
    bool apk_file;
    int pulls;
    Calls calls;
    std::string running;
    std::vector<test::Notice> notices;
    std::vector<std::string> log;
    Status status;
};

class Polls : public AdbManagerTest, public testing::WithParamInterface<PollCase> {};

TEST_P(Polls, IssueTheVectorsAndTellTheUser)
{
    const PollCase& row = GetParam();
    headset.set_state(row.headset());
    if (row.apk_file)
        headset.place_apk();

    // get_csv runs row.pulls times, and only after that is get_package_names called, once.
    for (int i = 0; i < row.pulls; ++i)
        manager.get_csv(get_temp_csv_dir());
    EXPECT_EQ(manager.get_package_names(), row.running);

    // Calls are compared as whole sequences, so both the order and the number of adb invocations
    // matter.
    EXPECT_EQ(headset.calls(), expand(row.calls));
    EXPECT_EQ(notices.notices(), row.notices);
    EXPECT_EQ(home.error_log_messages(), row.log);
    // Connected means the flag is set and the log reached the store. Any other status means
    // neither happened.
    const bool connected = row.status == Status::Connected;
    EXPECT_EQ(get_device().device_connect_status, row.status);
    EXPECT_EQ(manager.isconnected, connected);
    EXPECT_EQ(fs::exists(pulled_log()), connected);
    const auto properties = headset.state().properties;
    // The identity fields hold the headset's properties only when connected. Otherwise they keep
    // the empty values from the reset.
    EXPECT_EQ(get_device().device_name.get(), connected ? properties.at("ro.product.model") : "");
    EXPECT_EQ(get_device().device_serial_number.get(), connected ? properties.at("sys.nv.serialno") : "");
    EXPECT_EQ(get_device().device_system_version.get(),
              connected ? properties.at("ro.build.custom.internal.id") : "");
    // A connected poll must also have switched CSV recording on.
    if (connected) {
        EXPECT_EQ(properties.at("persist.sys.metricstool.recordCSV"), "true");
    }
}

// With no headset or another device, two polls list packages twice, but the listing and the notice
// are each logged once. With a phone beside the headset, three polls give one notice. A missing
// companion with its file present is installed in the first poll. An install that keeps failing is
// retried at every poll, and the status still reaches Connected. A missing apk file skips the
// install, tells the apk notice once, and the polls go on as ready. A stopped service is started
// before the first pull.
INSTANTIATE_TEST_SUITE_P(
    Cases, Polls,
    testing::Values(
        PollCase{.name = "NoHeadset",
                 .headset = test::no_headset,
                 .apk_file = true,
                 .pulls = 2,
                 .calls = {list_packages, list_packages},
                 .running = "",
                 .notices = {device_notice},
                 .log = {"", "Zarvo Device not found，please connect with usb\n"},
                 .status = Status::Disconnected},
        PollCase{.name = "OtherAndroidDevice",
                 .headset = test::other_android_device,
                 .apk_file = true,
                 .pulls = 2,
                 .calls = {list_packages, list_packages},
                 .running = "",
                 .notices = {device_notice},
                 .log = {"package:android\npackage:com.android.settings\npackage:com.google.android.gms\n"
                         "package:com.sec.android.app.launcher",
                         "Zarvo Device not found，please connect with usb\n"},
                 .status = Status::Disconnected},
        PollCase{.name = "PhoneBesideTheHeadset",
                 .headset = phone_beside_the_headset,
                 .apk_file = true,
                 .pulls = 3,
                 .calls = {list_packages, list_packages, list_packages},
                 .running = "",
                 .notices = {more_than_one_notice},
                 .log = {"adb cannot tell which device is the Zarvo VR Device: adb: more than one device/emulator",
                         more_than_one_notice.text},
                 .status = Status::Disconnected},
        PollCase{.name = "ReadyHeadset",
                 .headset = test::ready_headset,
                 .apk_file = false,
                 .pulls = 1,
                 .calls = join({ready_pull, ready_running}),
                 .running = running_text,
                 .notices = {},
                 .log = {},
                 .status = Status::Connected},
        PollCase{.name = "CrLfLineEnds",
                 .headset = crlf_line_ends,
                 .apk_file = false,
                 .pulls = 1,
                 .calls = join({ready_pull, ready_running}),
                 .running = running_text,
                 .notices = {},
                 .log = {},
                 .status = Status::Connected},
        PollCase{.name = "CompanionMissingFileThere",
                 .headset = companion_missing,
                 .apk_file = true,
                 .pulls = 2,
                 .calls = join({{list_packages}, identity, {install, list_services, pull_temp}, ready_pull,
                                ready_running}),
                 .running = running_text,
                 .notices = {},
                 .log = {},
                 .status = Status::Connected},
        PollCase{.name = "CompanionInstallKeepsFailing",
                 .headset = companion_install_fails,
                 .apk_file = true,
                 .pulls = 2,
                 .calls = join({{list_packages}, identity, {install, list_services, pull_temp},
                                {list_packages}, identity, {install, list_services, pull_temp},
                                {list_packages}, identity, {install, list_services, list_running}}),
                 .running = running_text,
                 .notices = {},
                 .log = {},
                 .status = Status::Connected},
        PollCase{.name = "OnlyServicePackageListed",
                 .headset = only_service_package_listed,
                 .apk_file = true,
                 .pulls = 1,
                 .calls = join({{list_packages}, identity, {install, list_services, pull_temp}, ready_running}),
                 .running = running_text,
                 .notices = {},
                 .log = {},
                 .status = Status::Connected},
        PollCase{.name = "CompanionMissingFileAbsent",
                 .headset = companion_missing,
                 .apk_file = false,
                 .pulls = 2,
                 .calls = join({ready_pull, ready_pull, ready_running}),
                 .running = running_text,
                 .notices = {apk_notice},
                 .log = {"Please install Zarvo_Performance_Tool apk to Zarvo Device.\n"},
                 .status = Status::Connected},
        PollCase{.name = "ServiceStopped",
                 .headset = service_stopped,
                 .apk_file = false,
                 .pulls = 2,
                 .calls = join({{list_packages}, identity, {list_services, start_service, pull_temp}, ready_pull,
                                ready_running}),
                 .running = running_text,
                 .notices = {},
                 .log = {},
                 .status = Status::Connected},
        PollCase{.name = "OnlyAnotherServiceOfThePackageRuns",
                 .headset = other_service_of_the_package,
                 .apk_file = false,
                 .pulls = 1,
                 .calls = join({{list_packages}, identity, {list_services, start_service, pull_temp},
                                ready_running}),
                 .running = running_text,
                 .notices = {},
                 .log = {},
                 .status = Status::Connected}),
    test::row_name);

// With no headset the check sequence records the package list as adb printed
// it (nothing at all here, so an empty record), then the notice's words in
// the user's language, on each path that runs the sequence.
struct NoHeadsetCase {
    // run is the path under test, a poll or an export, and is called twice. package_list is what
    // the first error log message must be.
    const char* name;
    const char* locale;
    HeadsetState (*headset)();
    std::string package_list;
    std::string notice_text;
    void (*run)(ADBManager& manager, const fs::path& home);
};

class NoHeadsetRecord : public AdbManagerTest, public testing::WithParamInterface<NoHeadsetCase> {};

TEST_P(NoHeadsetRecord, IsThePackageListUnchanged)
{
    const NoHeadsetCase& row = GetParam();
    // The core services restart in the row's locale, so the notice text is taken in that language.
    restart_core_services(row.locale);
    headset.set_state(row.headset());

    // Two runs must log the list and the notice once each, and notify once, while still listing
    // packages twice.
    row.run(manager, home.path());
    row.run(manager, home.path());

    EXPECT_EQ(home.error_log_messages(), (std::vector<std::string>{row.package_list, row.notice_text}))
        << home.error_log_text();
    EXPECT_EQ(notices.notices(), (std::vector<test::Notice>{{"ADB", row.notice_text}}));
    EXPECT_EQ(headset.calls(), expand({list_packages, list_packages}));
}

// A poll as the device poller does it, pulling into the temporary CSV folder.
void poll(ADBManager& manager, const fs::path&)
{
    manager.get_csv(get_temp_csv_dir());
}

void export_logs(ADBManager& manager, const fs::path& home)
{
    // The export folder is made first, because export_csv pulls into a subfolder of an existing
    // folder.
    fs::create_directories(home / "export");
    manager.export_csv(home / "export");
}

const std::string other_device_packages =
    "package:android\npackage:com.android.settings\npackage:com.google.android.gms\n"
    "package:com.sec.android.app.launcher";
const std::string not_found_en = "Zarvo Device not found，please connect with usb\n";
const std::string not_found_zh = "未连接到Zarvo设备，请使用usb线连接设备。\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, NoHeadsetRecord,
    testing::Values(
        NoHeadsetCase{"PollInEnglish", "en_US.UTF-8", test::no_headset, "", not_found_en, poll},
        NoHeadsetCase{"PollInChinese", "zh_CN.UTF-8", test::no_headset, "", not_found_zh, poll},
        NoHeadsetCase{"ExportInEnglish", "en_US.UTF-8", test::no_headset, "", not_found_en, export_logs},
        NoHeadsetCase{"ExportInChinese", "zh_CN.UTF-8", test::no_headset, "", not_found_zh, export_logs},
        NoHeadsetCase{"OtherDeviceInChinese", "zh_CN.UTF-8", test::other_android_device, other_device_packages,
                      not_found_zh, poll}),
    test::row_name);

// Failures of one exchange: each row calls execute_command twice with a pull.
struct FailureCase {
    // A pull command is executed twice, from the status and flag given here. identity gives the
    // model, serial and version expected afterwards, starting from the "old" values.
    const char* name;
    void (*arrange)(const test::FakeHeadset&);
    Status status_before;
    bool connected_before;
    Calls calls;
    std::vector<std::string> results;
    std::vector<test::Notice> notices;
    Status status_after;
    bool connected_after;
    std::array<const char*, 3> identity;  // model, serial, version afterwards
    std::vector<std::string> log_starts;  // how each error log message starts
};

class Failures : public AdbManagerTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, AreLoggedAndNeverEscape)
{
    const FailureCase& row = GetParam();
    row.arrange(headset);
    // The record and the flag are set by hand, so that each row can show which of them a failure
    // changes.
    get_device().device_connect_status = row.status_before;
    get_device().device_name.set("old model");
    get_device().device_serial_number.set("old serial");
    get_device().device_system_version.set("old version");
    manager.isconnected = row.connected_before;
    fs::create_directory(get_temp_csv_dir());

    std::vector<std::string> results;
    // A failed call returns the text FileNotFoundError whatever error class is logged, as the
    // PermissionError and ValueError rows show. No exception leaves the call.
    for (int i = 0; i < 2; ++i)
        results.push_back(manager.execute_command(expand({pull_temp}).front()));

    EXPECT_EQ(results, row.results);
    EXPECT_EQ(headset.calls(), expand(row.calls));
    EXPECT_EQ(notices.notices(), row.notices);
    EXPECT_EQ(get_device().device_connect_status, row.status_after);
    EXPECT_EQ(manager.isconnected, row.connected_after);
    EXPECT_EQ(get_device().device_name.get(), row.identity[0]);
    EXPECT_EQ(get_device().device_serial_number.get(), row.identity[1]);
    EXPECT_EQ(get_device().device_system_version.get(), row.identity[2]);
    const auto messages = home.error_log_messages();
    // Only the start of each message is fixed, and the counts must match exactly, so a repeated
    // failure must not be logged again.
    ASSERT_EQ(messages.size(), row.log_starts.size()) << home.error_log_text();
    for (std::size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(messages[i].rfind(row.log_starts[i], 0), 0u) << messages[i];
}

// The identity fields as the test sets them before the calls, and as the ready headset reports
// them.
constexpr std::array<const char*, 3> old_identity{"old model", "old serial", "old version"};
constexpr std::array<const char*, 3> new_identity{"Zarvo Neo 3", "ZV3A1B2C3D4E", "5.2.1.0-20220901"};
const std::string not_found = "FileNotFoundError";

// Both calls fail alike, so the error log holds one report of the run.
INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    testing::Values(
        FailureCase{.name = "AdbMissing",
                    .arrange = [](const test::FakeHeadset& h) { h.remove_adb(); },
                    .status_before = Status::Disconnected,
                    .connected_before = false,
                    .calls = {},
                    .results = {not_found, not_found},
                    .notices = {adb_notice},
                    .status_after = Status::Disconnected,
                    .connected_after = false,
                    .identity = old_identity,
                    .log_starts = {"adb not found, please add adb to environment variables.\n",
                                   "FileNotFoundError: "}},
        // The first loss in a run only sets the status; the flag stays as it was.
        FailureCase{.name = "AdbMissingWhileConnected",
                    .arrange = [](const test::FakeHeadset& h) { h.remove_adb(); },
                    .status_before = Status::Connected,
                    .connected_before = true,
                    .calls = {},
                    .results = {not_found, not_found},
                    .notices = {adb_notice},
                    .status_after = Status::Disconnected,
                    .connected_after = true,
                    .identity = old_identity,
                    .log_starts = {"adb not found, please add adb to environment variables.\n",
                                   "FileNotFoundError: "}},
        FailureCase{.name = "AdbMayNotRun",
                    .arrange = [](const test::FakeHeadset& h) { h.make_adb_unrunnable(); },
                    .status_before = Status::Connected,
                    .connected_before = true,
                    .calls = {},
                    .results = {not_found, not_found},
                    .notices = {adb_not_runnable_notice},
                    .status_after = Status::Connected,
                    .connected_after = true,
                    .identity = old_identity,
                    .log_starts = {"adb is there but cannot be run", "PermissionError: "}},
        FailureCase{.name = "AdbOfAnotherFormat",
                    .arrange = [](const test::FakeHeadset& h) { h.replace_adb_with("not a program\n"); },
                    .status_before = Status::Connected,
                    .connected_before = true,
                    .calls = {},
                    .results = {not_found, not_found},
                    .notices = {adb_not_a_program_notice},
                    .status_after = Status::Connected,
                    .connected_after = true,
                    .identity = old_identity,
                    .log_starts = {"adb is there but cannot be run: this system cannot start it",
                                   "PermissionError: cannot start"}},
        FailureCase{.name = "AdbWithABadInterpreterLine",
                    .arrange =
                        [](const test::FakeHeadset& h) {
                            // A script whose interpreter line names no existing program gets the
                            // same notice and log as a file of another format.
                            h.replace_adb_with(test::script_for_a_missing_interpreter);
                        },
                    .status_before = Status::Connected,
                    .connected_before = true,
                    .calls = {},
                    .results = {not_found, not_found},
                    .notices = {adb_not_a_program_notice},
                    .status_after = Status::Connected,
                    .connected_after = true,
                    .identity = old_identity,
                    .log_starts = {"adb is there but cannot be run: this system cannot start it",
                                   "PermissionError: cannot start"}},
        FailureCase{.name = "InvalidPackageList",
                    .arrange = [](const test::FakeHeadset& h) { h.set_state(invalid_utf8_for("pm list packages")); },
                    .status_before = Status::Connected,
                    .connected_before = true,
                    .calls = {list_packages, list_packages},
                    .results = {not_found, not_found},
                    .notices = {},
                    .status_after = Status::Connected,
                    .connected_after = true,
                    .identity = old_identity,
                    .log_starts = {"ValueError: "}},
        FailureCase{.name = "InvalidModel",
                    .arrange =
                        [](const test::FakeHeadset& h) { h.set_state(invalid_utf8_for("getprop ro.product.model")); },
                    .status_before = Status::Disconnected,
                    .connected_before = false,
                    .calls = join({{list_packages, get_model, list_services, pull_temp},
                                   {list_packages, get_model, list_services, pull_temp}}),
                    .results = {pulled_text, pulled_text},
                    .notices = {},
                    .status_after = Status::Connected,
                    .connected_after = true,
                    .identity = old_identity,
                    .log_starts = {"ValueError: "}},
        FailureCase{.name = "InvalidSerial",
                    .arrange =
                        [](const test::FakeHeadset& h) { h.set_state(invalid_utf8_for("getprop sys.nv.serialno")); },
                    .status_before = Status::Disconnected,
                    .connected_before = false,
                    .calls = join({{list_packages, get_model, get_serial, list_services, pull_temp},
                                   {list_packages, get_model, get_serial, list_services, pull_temp}}),
                    .results = {pulled_text, pulled_text},
                    .notices = {},
                    .status_after = Status::Connected,
                    .connected_after = true,
                    .identity = {"Zarvo Neo 3", "old serial", "old version"},
                    .log_starts = {"ValueError: "}},
        FailureCase{.name = "InvalidVersion",
                    .arrange =
                        [](const test::FakeHeadset& h) {
                            // Model and serial are read before the bad version, so they become new
                            // while the version stays old. The fields are set one by one as each
                            // reply decodes.
                            h.set_state(invalid_utf8_for("getprop ro.build.custom.internal.id"));
                        },
                    .status_before = Status::Disconnected,
                    .connected_before = false,
                    .calls = join({{list_packages, get_model, get_serial, get_version, list_services, pull_temp},
                                   {list_packages, get_model, get_serial, get_version, list_services, pull_temp}}),
                    .results = {pulled_text, pulled_text},
                    .notices = {},
                    .status_after = Status::Connected,
                    .connected_after = true,
                    .identity = {"Zarvo Neo 3", "ZV3A1B2C3D4E", "old version"},
                    .log_starts = {"ValueError: "}},
        FailureCase{.name = "InvalidRecordingSwitch",
                    .arrange =
                        [](const test::FakeHeadset& h) {
                            // The recording switch comes after the identity reads, so the identity
                            // is new. The bad reply is logged, but the pull goes ahead and the
                            // status becomes Connected.
                            h.set_state(invalid_utf8_for("setprop persist.sys.metricstool.recordCSV true"));
                        },
                    .status_before = Status::Disconnected,
                    .connected_before = false,
                    .calls = join({ready_pull, ready_pull}),
                    .results = {pulled_text, pulled_text},
                    .notices = {},
                    .status_after = Status::Connected,
                    .connected_after = true,
                    .identity = new_identity,
                    .log_starts = {"ValueError: "}},
        FailureCase{.name = "InvalidInstallOutput",
                    .arrange =
                        [](const test::FakeHeadset& h) {
                            // The apk is placed so that an install is tried.
                            h.place_apk();
                            // The install reply is invalid, so neither call goes past install and
                            // each returns FileNotFoundError. The status stays Disconnected while
                            // the flag ends up true.
                            h.set_state(invalid_utf8_for("install", companion_install_fails()));
                        },
                    .status_before = Status::Disconnected,
                    .connected_before = false,
                    .calls = join({{list_packages}, identity, {install}, {list_packages}, identity, {install}}),
                    .results = {not_found, not_found},
                    .notices = {},
                    .status_after = Status::Disconnected,
                    .connected_after = true,
                    .identity = new_identity,
                    .log_starts = {"ValueError: "}},
        FailureCase{.name = "InvalidServiceListing",
                    .arrange = [](const test::FakeHeadset& h) { h.set_state(invalid_utf8_for(list_services[1])); },
                    .status_before = Status::Disconnected,
                    .connected_before = false,
                    .calls = join({{list_packages}, identity, {list_services}, {list_packages}, identity,
                                   {list_services}}),
                    .results = {not_found, not_found},
                    .notices = {},
                    .status_after = Status::Disconnected,
                    .connected_after = true,
                    .identity = new_identity,
                    .log_starts = {"ValueError: "}},
        // The service did start; the next sequence finds it running.
        FailureCase{.name = "InvalidServiceStartOutput",
                    .arrange =
                        [](const test::FakeHeadset& h) {
                            // Only the first call fails. The second finds the service running and
                            // follows the plain ready calls, so the log holds one report.
                            h.set_state(invalid_utf8_for(start_service[1], service_stopped()));
                        },
                    .status_before = Status::Disconnected,
                    .connected_before = false,
                    .calls = join({{list_packages}, identity, {list_services, start_service}, ready_pull}),
                    .results = {not_found, pulled_text},
                    .notices = {},
                    .status_after = Status::Connected,
                    .connected_after = true,
                    .identity = new_identity,
                    .log_starts = {"ValueError: "}},
        FailureCase{.name = "InvalidPullOutput",
                    .arrange = [](const test::FakeHeadset& h) { h.set_state(invalid_utf8_for("pull")); },
                    .status_before = Status::Disconnected,
                    .connected_before = false,
                    .calls = join({ready_pull, ready_pull}),
                    .results = {not_found, not_found},
                    .notices = {},
                    .status_after = Status::Connected,
                    .connected_after = true,
                    .identity = new_identity,
                    .log_starts = {"ValueError: "}}),
    test::row_name);

// Losing the headset: the first loss in a run is told by the check sequence,
// every later one by the status transition, which also removes the log store.
enum class Step { Poll, Attach, Detach, RemoveAdb };

// start is the first headset state, and steps are applied in order. store_kept says whether the
// log store is still there at the end.
struct LossCase {
    const char* name;
    HeadsetState (*start)();
    std::vector<Step> steps;
    std::vector<test::Notice> notices;
    bool store_kept;
    Status status;
};

class Losses : public AdbManagerTest, public testing::WithParamInterface<LossCase> {};

TEST_P(Losses, TellEachLossOnce)
{
    const LossCase& row = GetParam();
    headset.set_state(row.start());
    for (const Step step : row.steps) {
        switch (step) {
        case Step::Poll:
            manager.get_csv(get_temp_csv_dir());
            break;
        case Step::Attach:
            headset.set_state(test::ready_headset());
            break;
        case Step::Detach:
            headset.set_state(test::no_headset());
            break;
        case Step::RemoveAdb:
            headset.remove_adb();
            break;
        }
    }
    EXPECT_EQ(notices.notices(), row.notices);
    EXPECT_EQ(fs::exists(pulled_log()), row.store_kept);
    EXPECT_EQ(get_device().device_connect_status, row.status);
    const auto messages = home.error_log_messages();
    // Each lost-headset notice must also be in the error log, and the two counts must be equal.
    const auto told = std::count(messages.begin(), messages.end(), device_notice.text);
    EXPECT_EQ(told, std::count(row.notices.begin(), row.notices.end(), device_notice));
}

using enum Step;
// A first loss after connecting keeps the store. After an initial loss and a later connection,
// each further loss removes the store and is told again. When adb disappears, only the adb notice
// is told. It removes the store only if an earlier loss came before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Losses,
    testing::Values(
        LossCase{.name = "FirstLossToldByTheCheck",
                 .start = test::ready_headset,
                 .steps = {Poll, Detach, Poll, Poll},
                 .notices = {device_notice},
                 .store_kept = true,
                 .status = Status::Disconnected},
        LossCase{.name = "LaterLossToldByTheTransition",
                 .start = test::no_headset,
                 .steps = {Poll, Attach, Poll, Detach, Poll, Poll},
                 .notices = {device_notice, device_notice},
                 .store_kept = false,
                 .status = Status::Disconnected},
        LossCase{.name = "EveryLaterLoss",
                 .start = test::ready_headset,
                 .steps = {Poll, Detach, Poll, Attach, Poll, Detach, Poll, Attach, Poll, Detach, Poll},
                 .notices = {device_notice, device_notice, device_notice},
                 .store_kept = false,
                 .status = Status::Disconnected},
        LossCase{.name = "HeadsetBackAfterALoss",
                 .start = test::no_headset,
                 .steps = {Poll, Attach, Poll},
                 .notices = {device_notice},
                 .store_kept = true,
                 .status = Status::Connected},
        LossCase{.name = "AdbGoneAfterAnEarlierLoss",
                 .start = test::no_headset,
                 .steps = {Poll, Attach, Poll, RemoveAdb, Poll, Poll},
                 .notices = {device_notice, device_notice, adb_notice},
                 .store_kept = false,
                 .status = Status::Disconnected},
        LossCase{.name = "AdbGoneInAFirstConnection",
                 .start = test::ready_headset,
                 .steps = {Poll, RemoveAdb, Poll},
                 .notices = {adb_notice},
                 .store_kept = true,
                 .status = Status::Disconnected}),
    test::row_name);

// Told once while adb keeps refusing; again once the answer has changed
// (the phone unplugged, then plugged in again), never as a lost headset.
TEST_F(AdbManagerTest, PhoneBesideTheHeadsetIsToldOnceUntilItChanges)
{
    headset.set_state(phone_beside_the_headset());
    // Two polls with the phone attached give a single notice.
    manager.get_csv(get_temp_csv_dir());
    manager.get_csv(get_temp_csv_dir());
    EXPECT_EQ(notices.notices(), std::vector<test::Notice>{more_than_one_notice});

    headset.set_state(test::ready_headset());
    // A ready poll in between changes adb's answer, so the next refusal is told again.
    manager.get_csv(get_temp_csv_dir());
    EXPECT_EQ(get_device().device_connect_status, Status::Connected);

    headset.set_state(phone_beside_the_headset());
    manager.get_csv(get_temp_csv_dir());
    manager.get_csv(get_temp_csv_dir());
    EXPECT_EQ(notices.notices(), (std::vector<test::Notice>{more_than_one_notice, more_than_one_notice}));
}

TEST_F(AdbManagerTest, WhileTheLossNoticeIsOpenTheRecordStillSaysConnected)
{
    headset.set_state(test::no_headset());
    manager.get_csv(get_temp_csv_dir());
    headset.set_state(test::ready_headset());
    manager.get_csv(get_temp_csv_dir());
    ASSERT_TRUE(fs::exists(pulled_log()));

    headset.set_state(test::no_headset());
    std::vector<std::pair<Status, bool>> seen;  // status and log store, at each notice
    // Records the state at the moment the notice is shown.
    set_notice_handler([&](const std::string&, const std::string&) {
        seen.emplace_back(get_device().device_connect_status, fs::exists(get_log_store_dir()));
    });
    manager.get_csv(get_temp_csv_dir());
    // During the notice the status still says Connected while the log store is already gone. The
    // status becomes Disconnected only after the notice returns.
    EXPECT_EQ(seen, (std::vector<std::pair<Status, bool>>{{Status::Connected, false}}));
    EXPECT_EQ(get_device().device_connect_status, Status::Disconnected);
}

TEST_F(AdbManagerTest, PullCreatesItsFolderOneLevelDeepOnly)
{
    const auto deeper = home.path() / "missing" / "deeper";
    // With two missing levels, get_csv throws before any adb call and creates nothing.
    EXPECT_THROW(manager.get_csv(deeper), FileNotFoundError);
    EXPECT_EQ(headset.calls(), Calls{});
    EXPECT_FALSE(fs::exists(home.path() / "missing"));

    EXPECT_FALSE(fs::exists(get_temp_csv_dir()));
    // The temporary folder is only one level deep, so the pull creates it and the log reaches the
    // store.
    manager.get_csv(get_temp_csv_dir());
    EXPECT_TRUE(fs::is_regular_file(pulled_log()));
}

TEST_F(AdbManagerTest, ExportPullsIntoTheSubFolderOfTheGivenOne)
{
    const auto save = home.path() / "Export CSV";
    fs::create_directory(save);
    // The export issues the same calls as a ready poll, with the chosen folder as the destination,
    // and the log lands in its Performance subfolder.
    manager.export_csv(save);
    EXPECT_EQ(headset.calls(), expand(ready_pull, save));
    EXPECT_TRUE(fs::is_regular_file(save / "Performance" / test::FakeHeadset::log_name));
}

TEST_F(AdbManagerTest, CallersCommandComesBackTrimmed)
{
    // The output comes back without its line end. Before the caller's command, the manager runs
    // its check sequence of package list, identity and services, but no pull.
    EXPECT_EQ(manager.execute_command({headset.adb(), "shell", "getprop sys.nv.serialno"}), "ZV3A1B2C3D4E");
    EXPECT_EQ(headset.calls(), expand(join({{list_packages}, identity, {list_services, get_serial}})));
}

// How many messages of the error log start with `kind`.
long reports_of(const std::vector<std::string>& messages, const std::string& kind)
{
    // Counted by prefix, because each report starts with its error class.
    return std::count_if(messages.begin(), messages.end(),
                         [&](const std::string& message) { return message.rfind(kind, 0) == 0; });
}

// While the link stays broken, polls fail alike: one error report per run of
// them, and a poll that goes well in between starts a new run. A poll is the
// device poller's pass: the pull, then the activities query; when only one of
// them fails, the other one going well does not end the run.
struct RunCase {
    // breaks puts the headset into a failing state. report is the prefix of the run's error
    // report, and one_time lists the other messages expected over both runs together.
    const char* name;
    void (*breaks)(const test::FakeHeadset&);
    std::string report;                 // how the run's error report starts
    std::vector<std::string> one_time;  // the other messages, as before
};

class FailureRuns : public AdbManagerTest, public testing::WithParamInterface<RunCase> {};

TEST_P(FailureRuns, AreReportedOncePerRun)
{
    const RunCase& row = GetParam();
    // One pass of the device poller: the pull, then the activities query.
    const auto poll = [&] {
        manager.get_csv(get_temp_csv_dir());
        manager.get_package_names();
    };
    const auto poll_twenty_times = [&] {
        for (int i = 0; i < 20; ++i)
            poll();
    };
    row.breaks(headset);
    poll_twenty_times();
    // Twenty failing passes give exactly one report.
    EXPECT_EQ(reports_of(home.error_log_messages(), row.report), 1) << home.error_log_text();

    // A good pass in between: adb is back, the headset is ready, and the store is cleared, so
    // pulled_log proves that this pass pulled.
    headset.place_adb();
    headset.set_state(test::ready_headset());
    fs::remove_all(get_log_store_dir());
    poll();
    ASSERT_TRUE(fs::exists(pulled_log()));
    EXPECT_EQ(manager.get_package_names(), running_text);

    row.breaks(headset);
    poll_twenty_times();
    auto messages = home.error_log_messages();
    // Broken again, the failures give a second report. The other messages, such as the adb notice,
    // still appear only once over both runs.
    EXPECT_EQ(reports_of(messages, row.report), 2) << home.error_log_text();
    std::erase_if(messages, [&](const std::string& message) { return message.rfind(row.report, 0) == 0; });
    EXPECT_EQ(messages, row.one_time);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureRuns,
    testing::Values(
        RunCase{.name = "AdbMissing",
                .breaks = [](const test::FakeHeadset& h) { h.remove_adb(); },
                .report = "FileNotFoundError: ",
                .one_time = {"adb not found, please add adb to environment variables.\n"}},
        RunCase{.name = "AdbMayNotRun",
                .breaks = [](const test::FakeHeadset& h) { h.make_adb_unrunnable(); },
                .report = "PermissionError: ",
                .one_time = {adb_not_runnable_notice.text}},
        RunCase{.name = "InvalidPackageList",
                .breaks = [](const test::FakeHeadset& h) { h.set_state(invalid_utf8_for("pm list packages")); },
                .report = "ValueError: ",
                .one_time = {}},
        RunCase{.name = "InvalidModel",
                .breaks = [](const test::FakeHeadset& h) { h.set_state(invalid_utf8_for("getprop ro.product.model")); },
                .report = "ValueError: ",
                .one_time = {}},
        // The pull goes well at every pass, the activities query never.
        RunCase{.name = "InvalidActivitiesWhileThePullWorks",
                .breaks =
                    [](const test::FakeHeadset& h) {
                        // The pull works at every pass while the activities query fails. One
                        // report per run shows that the good pull does not end the run.
                        h.set_state(invalid_utf8_for("dumpsys activity activities | grep Run"));
                    },
                .report = "ValueError: ",
                .one_time = {}},
        // The activities query goes well at every pass, the pull never.
        RunCase{.name = "PullKilledBySignal",
                .breaks =
                    [](const test::FakeHeadset& h) {
                        // The pull's child dies by a signal at every pass, which is reported as
                        // ChildProcessError.
                        auto state = test::ready_headset();
                        state.die_for = "pull";
                        h.set_state(state);
                    },
                .report = "ChildProcessError: ",
                .one_time = {}}),
    test::row_name);

// Children that do not end by themselves with an answer, under short limits:
// each call is a failure of the check sequence, reported once, never a notice.
struct UnfinishedCase {
    // A child that stalls, dies or floods its output under tight limits. Two pull calls must each
    // give result, and serial is the record's serial afterwards.
    const char* name;
    HeadsetState (*headset)();
    AdbLimits limits;
    std::string result;  // of each of two calls with a pull
    std::string report;  // how the one error report starts
    const char* serial;  // in the device record afterwards
};

class UnfinishedChildren : public AdbManagerTest, public testing::WithParamInterface<UnfinishedCase> {};

TEST_P(UnfinishedChildren, FailTheirCallAndAreEnded)
{
    const UnfinishedCase& row = GetParam();
    headset.set_state(row.headset());
    // The limits are set per row. The record and flag start connected with an old serial, so each
    // row shows whether the serial was replaced.
    manager.set_limits(row.limits);
    get_device().device_connect_status = Status::Connected;
    get_device().device_serial_number.set("old serial");
    manager.isconnected = true;
    fs::create_directory(get_temp_csv_dir());

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(manager.execute_command(expand({pull_temp}).front()), row.result);

    const auto messages = home.error_log_messages();
    ASSERT_EQ(messages.size(), 1u) << home.error_log_text();
    EXPECT_EQ(messages[0].rfind(row.report, 0), 0u) << messages[0];
    EXPECT_EQ(notices.notices(), std::vector<test::Notice>{});
    // A stalled or cut child is not a lost headset: the status stays Connected and no notice is
    // shown.
    EXPECT_EQ(get_device().device_connect_status, Status::Connected);
    EXPECT_EQ(get_device().device_serial_number.get(), row.serial);
    // When the headset can count its live children, none may remain after the two calls.
    if (const auto running = headset.running_count()) {
        EXPECT_EQ(*running, 0);
    }
}

HeadsetState stalled_on(const std::string& key)
{
    auto state = test::ready_headset();
    state.stall_for = key;
    // 30 s is a hundred times the 300 ms limits of the rows, so only the limit can end the child.
    state.stall_ms = 30000;
    return state;
}

using namespace std::chrono_literals;
// A stalled package list fails the first check and the serial stays old. A stalled pull fails only
// after the identity reads, so the serial is new. A flood of 1 << 20 = 1 MiB against a cap of 64
// << 10 = 64 KiB fails the call at the package list.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnfinishedChildren,
    testing::Values(
        UnfinishedCase{.name = "PackageListPastItsTimeLimit",
                       .headset = [] { return stalled_on("pm list packages"); },
                       .limits = {.shell = 300ms},
                       .result = not_found,
                       .report = "TimeoutError: ",
                       .serial = "old serial"},
        UnfinishedCase{.name = "PullPastItsTimeLimit",
                       .headset = [] { return stalled_on("pull"); },
                       .limits = {.transfer = 300ms},
                       .result = not_found,
                       .report = "TimeoutError: ",
                       .serial = "ZV3A1B2C3D4E"},
        // The Device tab must never show the four characters of a cut serial.
        UnfinishedCase{.name = "SerialCutByASignal",
                       .headset =
                           [] {
                               auto state = test::ready_headset();
                               state.die_for = "getprop sys.nv.serialno";
                               // The child dies after four bytes of its answer, so the partial
                               // serial must be thrown away. The sequence then goes on, and the
                               // pull succeeds.
                               state.die_after = 4;
                               return state;
                           },
                       .limits = {},
                       .result = pulled_text,
                       .report = "ChildProcessError: ",
                       .serial = "old serial"},
        UnfinishedCase{.name = "PackageListPastTheOutputCap",
                       .headset =
                           [] {
                               auto state = test::ready_headset();
                               state.flood_for = "pm list packages";
                               state.flood_bytes = 1 << 20;
                               return state;
                           },
                       .limits = {.output_cap = 64 << 10},
                       .result = not_found,
                       .report = "ChildProcessError: ",
                       .serial = "old serial"}),
    test::row_name);

// What the export learns of its pull; the vectors stay those of any pull.
struct ExportCase {
    // What export_csv reports: whether it succeeded, adb's words, the files that landed and how
    // adb ended, along with the calls issued.
    const char* name;
    void (*arrange)(const test::FakeHeadset&);
    AdbLimits limits;
    Calls calls;
    bool succeeded;
    std::string adb_output;
    std::vector<std::string> pulled;  // the files that arrived, whole or not
    std::string ending;
};

class ExportPulls : public AdbManagerTest, public testing::WithParamInterface<ExportCase> {};

TEST_P(ExportPulls, TellWhetherThePullSucceeded)
{
    const ExportCase& row = GetParam();
    // A second log on the headset lets a pull stop between two files.
    test::write_file(headset.performance_dir() / "1662357999-com.zarvo.other-performance.csv", "fps\n90\n");
    row.arrange(headset);
    manager.set_limits(row.limits);
    const auto save = home.path() / "ExportCSV";
    fs::create_directory(save);

    const PullOutcome outcome = manager.export_csv(save);

    EXPECT_EQ(outcome.succeeded, row.succeeded);
    std::string adb_output = row.adb_output;
    // "@save" in the expected text is replaced by the real save folder, because adb names the
    // destination in its error.
    if (const auto at = adb_output.find("@save"); at != std::string::npos)
        adb_output.replace(at, 5, path_to_utf8(save));
    EXPECT_EQ(outcome.adb_output, adb_output);
    EXPECT_EQ(outcome.ending, row.ending);
    EXPECT_EQ(headset.calls(), expand(row.calls, save));
    std::vector<std::string> pulled;
    std::error_code code;
    // With an error code, a missing Performance folder gives an empty list instead of throwing.
    for (const auto& entry : fs::directory_iterator(save / "Performance", code))
        pulled.push_back(entry.path().filename().string());
    // Sorted, because the order of directory iteration is unspecified.
    std::sort(pulled.begin(), pulled.end());
    EXPECT_EQ(pulled, row.pulled);
}

const std::string first_log = test::FakeHeadset::log_name;
const std::string second_log = "1662357999-com.zarvo.other-performance.csv";

// A timed-out pull gives no output, no files and an ending that names the limit. Invalid UTF-8 in
// adb's words is replaced, and succeeded stays true because the exit status was 0. With no headset
// or no adb, the ending is empty and nothing is pulled.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportPulls,
    testing::Values(
        ExportCase{.name = "PullSucceeds",
                   .arrange = [](const test::FakeHeadset&) {},
                   .limits = {},
                   .calls = ready_pull,
                   .succeeded = true,
                   .adb_output = "/sdcard/Performance/: 2 files pulled, 0 skipped.",
                   .pulled = {first_log, second_log},
                   .ending = "exit status 0"},
        ExportCase{.name = "PullFailsHalfway",
                   .arrange =
                       [](const test::FakeHeadset& h) {
                           // Fails after the first file, leaving 3 bytes of the second. Both names
                           // appear although the second file is cut, and exit status 1 marks the
                           // failure.
                           auto state = test::ready_headset();
                           state.pull_fails_after = 1;
                           state.pull_cut_bytes = 3;
                           h.set_state(state);
                       },
                   .limits = {},
                   .calls = ready_pull,
                   .succeeded = false,
                   .adb_output = "adb: error: failed to copy '/sdcard/Performance/" + second_log +
                                 "' to '@save/Performance/" + second_log + "': remote Connection reset by peer",
                   .pulled = {first_log, second_log},
                   .ending = "exit status 1"},
        ExportCase{.name = "PullDiesBySignal",
                   .arrange =
                       [](const test::FakeHeadset& h) {
                           auto state = test::ready_headset();
                           state.die_for = "pull";
                           // Dies by signal 9 after 21 bytes, so adb_output holds only
                           // "/sdcard/Performance/:", which is 8 + 11 + 2 = 21 characters.
                           state.die_after = 21;
                           h.set_state(state);
                       },
                   .limits = {},
                   .calls = ready_pull,
                   .succeeded = false,
                   .adb_output = "/sdcard/Performance/:",
                   .pulled = {first_log, second_log},
                   .ending = "signal 9"},
        ExportCase{.name = "PullPastItsTimeLimit",
                   .arrange = [](const test::FakeHeadset& h) { h.set_state(stalled_on("pull")); },
                   .limits = {.transfer = 300ms},
                   .calls = ready_pull,
                   .succeeded = false,
                   .adb_output = "",
                   .pulled = {},
                   .ending = "ended past its time limit of 300 ms"},
        // adb ended well; only its words are not UTF-8.
        ExportCase{.name = "PullSaysInvalidUtf8",
                   .arrange = [](const test::FakeHeadset& h) { h.set_state(invalid_utf8_for("pull")); },
                   .limits = {},
                   .calls = ready_pull,
                   .succeeded = true,
                   .adb_output = "\xEF\xBF\xBD\xEF\xBF\xBD/sdcard/Performance/: 2 files pulled, 0 skipped.",
                   .pulled = {first_log, second_log},
                   .ending = "exit status 0"},
        ExportCase{.name = "NoHeadset",
                   .arrange = [](const test::FakeHeadset& h) { h.set_state(test::no_headset()); },
                   .limits = {},
                   .calls = {list_packages},
                   .succeeded = false,
                   .adb_output = "",
                   .pulled = {},
                   .ending = ""},
        ExportCase{.name = "AdbMissing",
                   .arrange = [](const test::FakeHeadset& h) { h.remove_adb(); },
                   .limits = {},
                   .calls = {},
                   .succeeded = false,
                   .adb_output = "",
                   .pulled = {},
                   .ending = ""}),
    test::row_name);

// Beside a phone, adb serves only the device that ANDROID_SERIAL names; the
// children take it from the tool's environment, with the same vectors.
TEST_F(AdbManagerTest, ChildrenTakeTheHeadsetFromAndroidSerial)
{
    auto state = test::ready_headset();
    state.other_devices = {"R58M40ABCDE"};
    headset.set_state(state);
    test::set_env("ANDROID_SERIAL", std::nullopt);
    manager.get_csv(get_temp_csv_dir());
    // Without ANDROID_SERIAL, the extra device makes adb refuse, and the status stays
    // Disconnected.
    EXPECT_EQ(notices.notices(), std::vector<test::Notice>{more_than_one_notice});
    EXPECT_EQ(get_device().device_connect_status, Status::Disconnected);

    headset.clear_calls();
    // Set only around this poll and cleared right after it, so that later tests see no serial.
    test::set_env("ANDROID_SERIAL", state.serial);
    manager.get_csv(get_temp_csv_dir());
    test::set_env("ANDROID_SERIAL", std::nullopt);
    // The calls are the same as a ready poll's, so the manager adds no serial of its own; the
    // children take it from the environment.
    EXPECT_EQ(headset.calls(), expand(ready_pull));
    EXPECT_EQ(get_device().device_connect_status, Status::Connected);
    EXPECT_TRUE(fs::is_regular_file(pulled_log()));
}

}  // namespace
}  // namespace zarvo
