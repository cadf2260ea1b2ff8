// The stand-in adb must be as strict as the tests need it: it answers only
// the vectors the tool issues, like adb does, and records every run whole.

#include "Data/utf8.h"
#include "support/fake_headset.h"
#include "support/named_rows.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <map>
#include <optional>
#include <thread>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;

// What one run printed and how it ended; status -1 only when ask gives up.
struct Answer {
    std::string out;
    std::string err;
    int status = -1;
};

// Unlike a version that sets the environment, this one passes on the test process's environment
// unchanged, so ANDROID_SERIAL set through test::set_env in FakeAdbSerial reaches adb.
Answer ask(const test::FakeHeadset& headset, const test::Args& args)
{
    QStringList arguments;
    for (const auto& arg : args)
        arguments << QString::fromStdString(arg);
    QProcess adb;
    adb.start(QString::fromStdString(headset.adb()), arguments);
    if (!adb.waitForFinished(-1))
        return {};
    return {adb.readAllStandardOutput().toStdString(), adb.readAllStandardError().toStdString(), adb.exitCode()};
}

// A default headset per test; calls() returns every run it recorded.
class FakeAdb : public testing::Test {
protected:
    test::FakeHeadset headset;
};

// Each row differs from a vector that is answered: shell text split into words, a missing part, a
// grep pattern without quotes, another logcat format, or a filter joined into one word.
struct UnknownCase {
    const char* name;
    test::Args args;
};

class FakeAdbUnknown : public FakeAdb, public testing::WithParamInterface<UnknownCase> {};

TEST_P(FakeAdbUnknown, FailsLoudlyAndIsRecorded)
{
    const Answer answer = ask(headset, GetParam().args);
    // Exit status 2 with a message on stderr sets a rejected vector apart from device errors,
    // which exit 1.
    EXPECT_EQ(answer.status, 2);
    EXPECT_EQ(answer.out, "");
    EXPECT_NE(answer.err.find("fake_adb: unknown"), std::string::npos) << answer.err;
    // calls() holds each run as its whole argv with the program path first, so the expected record
    // is that path followed by the args.
    test::Args recorded{headset.adb()};
    recorded.insert(recorded.end(), GetParam().args.begin(), GetParam().args.end());
    EXPECT_EQ(headset.calls(), std::vector<test::Args>{recorded});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FakeAdbUnknown,
    testing::Values(
        UnknownCase{"ShellTextSplitIntoWords", {"shell", "getprop", "ro.product.model"}},
        UnknownCase{"ShellWithoutText", {"shell"}},
        UnknownCase{"GrepPatternUnquoted",
                    {"shell", "dumpsys activity services | grep com.zarvo.vraio.metricstool.server"}},
        UnknownCase{"ActivitiesWithoutFilter", {"shell", "dumpsys activity activities"}},
        UnknownCase{"PullWithoutDestination", {"pull", "/sdcard/Performance"}},
        UnknownCase{"UnknownSubcommand", {"devices"}},
        UnknownCase{"LogcatWithoutDump", {"logcat", "-v", "epoch", "-s", "ZarvoMarker:I"}},
        UnknownCase{"LogcatOtherFormat", {"logcat", "-d", "-v", "time", "-s", "ZarvoMarker:I"}},
        UnknownCase{"LogcatFilterInOneWord", {"logcat", "-d", "-v", "epoch", "-s ZarvoMarker:I"}},
        UnknownCase{"NoArguments", {}}),
    test::row_name);

TEST_F(FakeAdb, NoDeviceIsAnErrorOnStandardErrorOnly)
{
    // With no device the command fails with status 1, and the error goes to stderr only.
    headset.set_state(test::no_headset());
    const Answer answer = ask(headset, {"shell", "pm list packages"});
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.err, "error: no devices/emulators found\n");
}

TEST_F(FakeAdb, LogcatDumpsTheMarkerLog)
{
    auto state = test::ready_headset();
    // The exact logcat vector returns marker_log verbatim.
    state.marker_log = "  1700000001.250  4100  4117 I ZarvoMarker: start boss\n";
    headset.set_state(state);
    const Answer answer = ask(headset, {"logcat", "-d", "-v", "epoch", "-s", "ZarvoMarker:I"});
    EXPECT_EQ(answer.status, 0) << answer.err;
    EXPECT_EQ(answer.out, state.marker_log);
}

TEST_F(FakeAdb, PullIntoAnExistingFolderMakesTheSubFolder)
{
    const test::TempHome scratch;
    // Pulling into a folder that exists puts the copy in a Performance subfolder; the next test
    // pulls into a path that does not exist yet, and that path itself becomes the copy.
    ask(headset, {"pull", "/sdcard/Performance", path_to_utf8(scratch.path())});
    EXPECT_TRUE(fs::is_regular_file(scratch.path() / "Performance" / test::FakeHeadset::log_name));
}

TEST_F(FakeAdb, PullIntoANewFolderBecomesThatFolder)
{
    const test::TempHome scratch;
    ask(headset, {"pull", "/sdcard/Performance", path_to_utf8(scratch.path() / "copy")});
    EXPECT_TRUE(fs::is_regular_file(scratch.path() / "copy" / test::FakeHeadset::log_name));
}

TEST_F(FakeAdb, InstallNeedsAnExistingFile)
{
    auto state = test::ready_headset();
    state.packages = {"com.zarvo.vraio.home"};
    headset.set_state(state);
    // Install fails with status 1 and leaves the packages unchanged until place_apk puts the file
    // in place; after that, the metricstool package is appended.
    EXPECT_EQ(ask(headset, {"install", path_to_utf8(headset.apk_path())}).status, 1);
    EXPECT_EQ(headset.state().packages, state.packages);
    headset.place_apk();
    EXPECT_EQ(ask(headset, {"install", path_to_utf8(headset.apk_path())}).status, 0);
    EXPECT_EQ(headset.state().packages,
              (std::vector<std::string>{"com.zarvo.vraio.home", "com.zarvo.vraio.metricstool"}));
}

// A headset folder can be moved whole: its state's relative paths hold
// wherever adb is started from.
TEST_F(FakeAdb, RelativePathsAreTakenFromTheStateFilesFolder)
{
    // state.json is rewritten with relative paths, and the pull still works and is recorded, with
    // adb started from the test's own working directory.
    test::write_file(headset.dir() / "state.json",
                     R"({"performance_dir": "sdcard/Performance", "record_file": "calls.jsonl"})");
    const test::TempHome scratch;
    const Answer answer = ask(headset, {"pull", "/sdcard/Performance", path_to_utf8(scratch.path())});
    EXPECT_EQ(answer.status, 0) << answer.err;
    EXPECT_TRUE(fs::is_regular_file(scratch.path() / "Performance" / test::FakeHeadset::log_name));
    EXPECT_EQ(headset.calls().size(), 1u);
}

// Many children at once, each with a long vector: every line must come back
// whole, as a record line is one append.
TEST_F(FakeAdb, RecordLinesStayWholeUnderConcurrentRuns)
{
    // 4 threads of 15 runs give 60 records; each text is "getprop x." (10 bytes) plus 6000
    // letters, 6010 bytes, so a torn or interleaved line would change the count or a size.
    constexpr int threads = 4;
    constexpr int runs = 15;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int r = 0; r < runs; ++r)
                ask(headset, {"shell", "getprop x." + std::string(6000, static_cast<char>('a' + t))});
        });
    }
    for (auto& worker : workers)
        worker.join();
    const auto calls = headset.calls();
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(threads * runs));
    for (const auto& call : calls) {
        // Each record holds the program path, "shell" and the text.
        ASSERT_EQ(call.size(), 3u);
        EXPECT_EQ(call[2].size(), std::string("getprop x.").size() + 6000);
    }
}

// A pull that breaks off: what arrived, what adb said, how it ended.
struct BrokenPullCase {
    const char* name;
    // How many files arrive whole before the break.
    int fails_after;
    // Bytes of the next file that still arrive; nullopt sends none of it.
    std::optional<int> cut_bytes;
    std::map<std::string, std::string> arrived;
};

class FakeAdbBrokenPull : public FakeAdb, public testing::WithParamInterface<BrokenPullCase> {};

TEST_P(FakeAdbBrokenPull, LeavesWhatArrivedAndFails)
{
    // The folder is replaced by three files holding "fps\n" followed by the file's name and a
    // newline, e.g. a.csv is 10 bytes.
    fs::remove_all(headset.performance_dir());
    fs::create_directories(headset.performance_dir());
    for (const char* name : {"a.csv", "b.csv", "c.csv"})
        test::write_file(headset.performance_dir() / name, std::string("fps\n") + name + "\n");
    auto state = test::ready_headset();
    state.pull_fails_after = GetParam().fails_after;
    state.pull_cut_bytes = GetParam().cut_bytes;
    headset.set_state(state);
    const test::TempHome scratch;

    const Answer answer = ask(headset, {"pull", "/sdcard/Performance", path_to_utf8(scratch.path())});

    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.out, "");
    // rfind from position 0 returns 0 only when stderr starts with the prefix.
    EXPECT_EQ(answer.err.rfind("adb: error: failed to ", 0), 0u) << answer.err;
    std::map<std::string, std::string> arrived;
    // directory_iterator throws if Performance is missing, so even BeforeTheFirstFile requires the
    // folder to exist.
    for (const auto& entry : fs::directory_iterator(scratch.path() / "Performance"))
        arrived[entry.path().filename().string()] = test::read_file(entry.path());
    EXPECT_EQ(arrived, GetParam().arrived);
}

// With fails_after 1 and cut_bytes 5, a.csv arrives whole and b.csv holds its first 5 bytes,
// "fps\nb"; with fails_after 3, all files arrive, yet the run still exits 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FakeAdbBrokenPull,
    testing::Values(
        BrokenPullCase{.name = "BeforeTheFirstFile", .fails_after = 0, .cut_bytes = std::nullopt, .arrived = {}},
        BrokenPullCase{.name = "InTheSecondFileCutShort",
                       .fails_after = 1,
                       .cut_bytes = 5,
                       .arrived = {{"a.csv", "fps\na.csv\n"}, {"b.csv", "fps\nb"}}},
        BrokenPullCase{.name = "AfterTheLastFile",
                       .fails_after = 3,
                       .cut_bytes = std::nullopt,
                       .arrived = {{"a.csv", "fps\na.csv\n"}, {"b.csv", "fps\nb.csv\n"}, {"c.csv", "fps\nc.csv\n"}}}),
    test::row_name);

// Which device answers, as adb picks it by ANDROID_SERIAL.
struct SerialCase {
    const char* name;
    bool attached;
    // Serials listed beside the headset; each one makes adb see more than one device.
    std::vector<std::string> other_devices;
    // What ANDROID_SERIAL is set to for the run, or removed when nullopt.
    std::optional<std::string> android_serial;
    int status;
    std::string err;
};

class FakeAdbSerial : public FakeAdb, public testing::WithParamInterface<SerialCase> {
protected:
    // ask passes the process environment on, so ANDROID_SERIAL is removed after each row to keep
    // it from reaching later tests.
    void TearDown() override { test::set_env("ANDROID_SERIAL", std::nullopt); }
};

TEST_P(FakeAdbSerial, AnswersOnlyForTheChosenHeadset)
{
    auto state = test::ready_headset();
    state.attached = GetParam().attached;
    state.other_devices = GetParam().other_devices;
    headset.set_state(state);
    test::set_env("ANDROID_SERIAL", GetParam().android_serial);

    const Answer answer = ask(headset, {"shell", "getprop ro.product.model"});

    EXPECT_EQ(answer.status, GetParam().status);
    // stdout carries the model only when the run succeeds.
    EXPECT_EQ(answer.out, GetParam().status == 0 ? "Zarvo Neo 3\n" : "");
    EXPECT_EQ(answer.err, GetParam().err);
}

// The headset alone answers without a serial; a phone beside it makes adb refuse unless the
// headset is named; naming an absent serial or a detached headset fails as not found.
INSTANTIATE_TEST_SUITE_P(
    Cases, FakeAdbSerial,
    testing::Values(
        SerialCase{.name = "HeadsetAlone",
                   .attached = true,
                   .other_devices = {},
                   .android_serial = std::nullopt,
                   .status = 0,
                   .err = ""},
        SerialCase{.name = "PhoneBesideIt",
                   .attached = true,
                   .other_devices = {"R58M40ABCDE"},
                   .android_serial = std::nullopt,
                   .status = 1,
                   .err = "adb: more than one device/emulator\n"},
        SerialCase{.name = "PhoneBesideItHeadsetChosen",
                   .attached = true,
                   .other_devices = {"R58M40ABCDE"},
                   .android_serial = "ZV3A1B2C3D4E",
                   .status = 0,
                   .err = ""},
        SerialCase{.name = "AnotherSerialChosen",
                   .attached = true,
                   .other_devices = {},
                   .android_serial = "R58M40ABCDE",
                   .status = 1,
                   .err = "adb: device 'R58M40ABCDE' not found\n"},
        SerialCase{.name = "ChosenHeadsetDetached",
                   .attached = false,
                   .other_devices = {},
                   .android_serial = "ZV3A1B2C3D4E",
                   .status = 1,
                   .err = "adb: device 'ZV3A1B2C3D4E' not found\n"}),
    test::row_name);

}  // namespace
}  // namespace zarvo
