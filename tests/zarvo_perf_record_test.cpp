// zarvo-perf record against the stand-in adb with a live simulated headset
// that logs a row a second: the window's check sequence and pull, the log
// pulled at the end, Ctrl-C mid-run, and the ways it cannot start.

#include "Data/csv_reader.h"
#include "Data/marker_file.h"
#include "Data/screen_captures.h"
#include "Data/utf8.h"
#include "support/adb_calls.h"
#include "support/named_rows.h"
#include "support/fake_headset.h"
#include "support/named_rows.h"
#include "support/polling.h"
#include "support/temp_home.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PrintTo;  // rows print as their names

constexpr const char* app = "com.zarvo.demo";

struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

// A ready headset whose one app runs all the time and, once the check
// sequence has switched recording on, logs a row a second.
test::HeadsetState logging_headset()
{
    test::HeadsetState state = test::ready_headset();
    state.live = test::LiveHeadset{.seed = 5, .apps = {app}, .clock = std::nullopt, .started = std::nullopt};
    return state;
}

class ZarvoPerfRecord : public testing::Test {
protected:
    ZarvoPerfRecord()
    {
        // The program finds adb and the package file beside itself, as installed.
        fs::copy_file(fs::path(ZARVO_BUILD_DIR) / "zarvo-perf", program);
        fs::remove_all(headset.performance_dir());
        fs::create_directories(headset.performance_dir());
    }

    void start(const std::vector<std::string>& args)
    {
        QStringList arguments;
        for (const auto& arg : args)
            arguments << QString::fromStdString(arg);
        process.setStandardOutputFile(QString::fromStdString(path_to_utf8(out_file)));
        process.setStandardErrorFile(QString::fromStdString(path_to_utf8(err_file)));
        process.start(QString::fromStdString(path_to_utf8(program)), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    Finished finish()
    {
        EXPECT_TRUE(process.waitForFinished(60000));
        Finished finished;
        finished.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        finished.out = test::read_file(out_file);
        finished.err = test::read_file(err_file);
        return finished;
    }

    Finished run(const std::vector<std::string>& args)
    {
        start(args);
        return finish();
    }

    std::string err_so_far() const { return fs::exists(err_file) ? test::read_file(err_file) : std::string(); }

    // Every call was one pass of the window's device poller: its check
    // sequence and pull, into the output folder. With `cut_by_a_signal`, the
    // pass a stop signal ended may stop short: the last pass after it is whole.
    void expect_only_window_passes(std::size_t at_least, bool cut_by_a_signal = false) const
    {
        const test::Calls pass = test::expand(test::ready_pull, headset.adb(), path_to_utf8(headset.apk_path()),
                                              path_to_utf8(out_dir));
        const auto calls = headset.calls();
        ASSERT_GE(calls.size(), at_least * pass.size());
        std::size_t cut = 0;
        std::size_t at = 0;
        while (at < calls.size()) {
            std::size_t step = 0;
            while (at + step < calls.size() && step < pass.size() && calls[at + step] == pass[step])
                ++step;
            ASSERT_GT(step, 0u) << "call " << at << " starts no pass";
            if (step < pass.size()) {
                // A pass that stops short; only the one before the last may, and only after a signal.
                ASSERT_TRUE(cut_by_a_signal && cut == 0 && at + step < calls.size()) << "pass cut at call " << at + step;
                ++cut;
            }
            at += step;
        }
    }

    // The log the program named on standard output, pulled: the headset's own.
    void expect_pulled_log(const Finished& finished, std::size_t at_least_rows) const
    {
        ASSERT_FALSE(finished.out.empty());
        ASSERT_EQ(finished.out.back(), '\n');
        const fs::path log = path_from_utf8(finished.out.substr(0, finished.out.size() - 1));
        EXPECT_EQ(log.parent_path(), out_dir / "Performance");
        ASSERT_TRUE(fs::is_regular_file(log)) << log;
        const std::string pulled = test::read_file(log);
        EXPECT_EQ(pulled, test::read_file(headset.performance_dir() / log.filename()));
        const auto rows = static_cast<std::size_t>(std::count(pulled.begin(), pulled.end(), '\n')) - 1;
        EXPECT_GE(rows, at_least_rows);
        EXPECT_NE(log.filename().string().find(std::string("-") + app + "-performance"), std::string::npos);
    }

    test::TempHome home;
    test::FakeHeadset headset{logging_headset()};
    fs::path program = headset.dir() / "zarvo-perf";
    fs::path out_dir = home.path() / "out";
    fs::path out_file = home.path() / "stdout.txt";
    fs::path err_file = home.path() / "stderr.txt";
    QProcess process;
};

TEST_F(ZarvoPerfRecord, FollowsTheAppAndPullsItsLog)
{
    const Finished finished = run({"record", "--app", app, "--seconds", "3", "-o", path_to_utf8(out_dir)});
    ASSERT_EQ(finished.status, 0) << finished.err;
    expect_pulled_log(finished, 3);
    // Standard error is no terminal here: plain progress lines, then the outcome.
    EXPECT_NE(finished.err.find("recording com.zarvo.demo: 0 s of 3, "), std::string::npos) << finished.err;
    EXPECT_NE(finished.err.find("\nrecorded "), std::string::npos) << finished.err;
    EXPECT_EQ(finished.err.find('\r'), std::string::npos);
    // At least the first pass, the one that saw the log grow and the last
    // one; how many fall between depends on how fast adb answers.
    expect_only_window_passes(3);
    EXPECT_EQ(headset.running_count(), 0);
}

// Each picture shows the sample it is paired with (the stand-in writes the
// number it draws into the picture's text, which the JPEG keeps), and the
// passes between the pictures are the window's, as without them.
TEST_F(ZarvoPerfRecord, ScreenshotsArePairedWithTheirSamples)
{
    const Finished finished =
        run({"record", "--app", app, "--seconds", "8", "-o", path_to_utf8(out_dir), "--screenshots", "1"});
    ASSERT_EQ(finished.status, 0) << finished.err;
    expect_pulled_log(finished, 8);
    // How many pictures fit depends on how fast the stand-in draws them (slow
    // under a sanitizer); each one kept must sit at its sample.
    const CaptureList list = read_captures(out_dir / "Screens");
    ASSERT_GE(list.captures.size(), 2u) << finished.err;
    EXPECT_EQ(path_from_utf8(finished.out.substr(0, finished.out.size() - 1)).filename().string(), list.log);
    for (const auto& capture : list.captures) {
        const std::string bytes = test::read_file(out_dir / "Screens" / capture.file);
        const QImage image = QImage::fromData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        ASSERT_FALSE(image.isNull()) << capture.file;
        EXPECT_EQ(image.width(), 480);
        EXPECT_LE(std::abs(image.text("sample").toInt() - static_cast<int>(capture.sample)), 1)
            << capture.file << " shows " << image.text("sample").toStdString() << ", paired with " << capture.sample;
    }
    EXPECT_NE(finished.err.find("kept " + std::to_string(list.captures.size()) + " pictures"), std::string::npos)
        << finished.err;
    auto calls = headset.calls();
    const auto pictures = std::erase(calls, test::Args{headset.adb(), "exec-out", "screencap -p"});
    EXPECT_GE(pictures, list.captures.size());
    headset.clear_calls();
    const test::Calls pass = test::expand(test::ready_pull, headset.adb(), path_to_utf8(headset.apk_path()),
                                          path_to_utf8(out_dir));
    ASSERT_EQ(calls.size() % pass.size(), 0u);
    for (std::size_t i = 0; i < calls.size(); ++i)
        ASSERT_EQ(calls[i], pass[i % pass.size()]) << "call " << i;
}

// Lines on standard input mark the newest sample, in a file beside the log;
// the passes stay the window's own.
TEST_F(ZarvoPerfRecord, StandardInputLinesBecomeMarkersBesideTheLog)
{
    start({"record", "--app", app, "--seconds", "4", "-o", path_to_utf8(out_dir)});
    ASSERT_TRUE(test::wait_for([&] { return err_so_far().find("recording com.zarvo.demo:") != std::string::npos; },
                               30s))
        << err_so_far();
    process.write("start boss fight\n");
    std::this_thread::sleep_for(1500ms);
    process.write("stop boss fight\n\nphase two \xe9\n");
    process.closeWriteChannel();
    const Finished finished = finish();
    ASSERT_EQ(finished.status, 0) << finished.err;
    expect_pulled_log(finished, 3);
    const fs::path log = path_from_utf8(finished.out.substr(0, finished.out.size() - 1));
    std::vector<std::string> errors;
    const auto markers = read_markers_file(markers_file_beside(log), errors);
    ASSERT_EQ(markers.size(), 3u) << test::read_file(markers_file_beside(log));
    EXPECT_EQ(markers[0].name, "boss fight");
    EXPECT_EQ(markers[0].kind, MarkerKind::start);
    EXPECT_EQ(markers[1].kind, MarkerKind::stop);
    EXPECT_EQ(markers[2].kind, MarkerKind::moment);
    EXPECT_LE(markers[0].timeStamp, markers[1].timeStamp);
    // Each at a sample of the log.
    const auto samples = read_log_file(log);
    for (const Marker& marker : markers) {
        EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [&](const ZarvoData& s) {
            return static_cast<double>(s.timeStamp) == marker.timeStamp;
        })) << marker_text(marker);
    }
    expect_only_window_passes(3);
}

#if !defined(_WIN32)
TEST_F(ZarvoPerfRecord, CtrlCPullsWhatWasRecordedAndLeavesNoAdbBehind)
{
    start({"record", "--app", app, "--seconds", "120", "-o", path_to_utf8(out_dir)});
    ASSERT_TRUE(test::wait_for([&] { return err_so_far().find("recording com.zarvo.demo:") != std::string::npos; },
                               30s))
        << err_so_far();
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    const Finished finished = finish();
    EXPECT_EQ(finished.status, 128 + SIGINT) << finished.err;
    EXPECT_NE(finished.err.find("(stopped by a signal)"), std::string::npos) << finished.err;
    EXPECT_EQ(headset.running_count(), 0);
    // The last pass has a short limit of its own: on a machine so loaded that
    // the stand-in cannot answer within it, the program says so and keeps
    // what the passes before it pulled.
    if (finished.err.find("the last pull did not succeed within its limit") != std::string::npos)
        GTEST_SKIP() << "the stand-in did not answer the last pass within its limit: " << finished.err;
    expect_pulled_log(finished, 2);
    // The signal may end a pass short; the last pass after it was a whole
    // one, ending in the pull.
    expect_only_window_passes(3, true);
}
#endif

#if !defined(_WIN32)
struct StopCase {
    const char* name;
    std::vector<int> sent;  // sent one after the other while adb hangs
    int status;
    bool pulled_again;  // the last pass ran (within its short limit) before the end
};

class StopWhileAdbHangs : public ZarvoPerfRecord, public testing::WithParamInterface<StopCase> {};

// With the pull stalled for ten minutes, a signal ends the hung adb at once;
// the last pass pulls within its own short limit and the program ends with
// 128 + the signal, leaving no adb behind. A second signal ends it at once.
TEST_P(StopWhileAdbHangs, EndsTheHungAdbAndLeavesNoChild)
{
    start({"record", "--app", app, "--seconds", "600", "-o", path_to_utf8(out_dir)});
    ASSERT_TRUE(test::wait_for([&] { return err_so_far().find("recording com.zarvo.demo:") != std::string::npos; },
                               30s))
        << err_so_far();
    test::HeadsetState stalled = headset.state();
    stalled.stall_for = "pull";
    stalled.stall_ms = 600000;
    headset.set_state(stalled);
    // A pull that started after the change (so it hangs) is the one running;
    // one that started before it may still finish meanwhile.
    const auto pulls = [&] {
        const auto calls = headset.calls();
        return std::count_if(calls.begin(), calls.end(),
                             [](const test::Args& call) { return call.size() > 1 && call[1] == "pull"; });
    };
    const auto pulls_before = pulls();
    ASSERT_TRUE(test::wait_for(
        [&] {
            const auto calls = headset.calls();
            return pulls() > pulls_before && headset.running_count() == 1 && calls.back().size() > 1 &&
                   calls.back()[1] == "pull";
        },
        30s));
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(headset.running_count(), 1);
    const auto signalled = std::chrono::steady_clock::now();
    for (const int signal_number : GetParam().sent) {
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal_number), 0);
        std::this_thread::sleep_for(200ms);
    }
    // Far below the stall; the last pass's limit is ten seconds.
    ASSERT_TRUE(process.waitForFinished(30000)) << err_so_far();
    const auto took = std::chrono::steady_clock::now() - signalled;
    Finished finished;
    finished.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.out = test::read_file(out_file);
    finished.err = test::read_file(err_file);
    EXPECT_EQ(finished.status, GetParam().status) << finished.err;
    EXPECT_LT(took, 25s);
    EXPECT_EQ(headset.running_count(), 0);
    if (GetParam().pulled_again) {
        EXPECT_NE(finished.err.find("(stopped by a signal)"), std::string::npos) << finished.err;
        EXPECT_NE(finished.err.find("the last pull did not succeed within its limit of 10 s"), std::string::npos)
            << finished.err;
        // What the pulls before the hang brought is there: the start of the
        // headset's log, which has grown since.
        ASSERT_FALSE(finished.out.empty());
        const fs::path log = path_from_utf8(finished.out.substr(0, finished.out.size() - 1));
        EXPECT_EQ(log.parent_path(), out_dir / "Performance");
        const std::string pulled = test::read_file(log);
        EXPECT_GE(std::count(pulled.begin(), pulled.end(), '\n'), 2) << pulled;
        EXPECT_TRUE(test::read_file(headset.performance_dir() / log.filename()).starts_with(pulled));
    } else {
        EXPECT_EQ(finished.err.find("recorded "), std::string::npos) << finished.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopWhileAdbHangs,
    testing::Values(StopCase{"CtrlC", {SIGINT}, 128 + SIGINT, true},
                    StopCase{"Sigterm", {SIGTERM}, 128 + SIGTERM, true},
                    StopCase{"SighupAsSigterm", {SIGHUP}, 128 + SIGTERM, true},
                    StopCase{"SecondCtrlCEndsAtOnce", {SIGINT, SIGINT}, 128 + SIGINT, false}),
    test::row_name);
#endif

// The range of --seconds in words, not as the range of a double.
// With --history the session goes into the history once recorded, labelled
// with the app's version on the headset; that is the only call beyond the passes.
TEST_F(ZarvoPerfRecord, HistoryTakesTheRecordedSessionWithTheHeadsetsVersion)
{
    test::HeadsetState state = headset.state();
    state.app_versions[app] = "4.1.2-nightly";
    headset.set_state(state);
    const std::string url = "sqlite://" + path_to_utf8(home.path() / "history.sqlite");
    const Finished finished =
        run({"record", "--app", app, "--seconds", "2", "-o", path_to_utf8(out_dir), "--history", url});
    ASSERT_EQ(finished.status, 0) << finished.err;
    EXPECT_NE(finished.err.find("added to the history " + path_to_utf8(home.path() / "history.sqlite") + " as session 1"),
              std::string::npos)
        << finished.err;
    auto calls = headset.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (std::vector<std::string>{headset.adb(), "shell", std::string("dumpsys package ") + app}));
    const Finished listed = run({"history", "list", "--json", "--history", url});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\"build\": \"4.1.2-nightly\""), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\"device\": \"Zarvo Neo 3\""), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\"serial\": \"ZV3A1B2C3D4E\""), std::string::npos) << listed.out;
}

TEST_F(ZarvoPerfRecord, SecondsZeroGivesTheRangeInWords)
{
    const Finished finished = run({"record", "--app", app, "--seconds", "0", "-o", path_to_utf8(out_dir)});
    EXPECT_EQ(finished.status, 2);
    EXPECT_NE(finished.err.find("expected a whole number of seconds, 1 or more (got 0)"), std::string::npos)
        << finished.err;
    EXPECT_LT(finished.err.size(), 300u) << finished.err;
    EXPECT_TRUE(headset.calls().empty());
}

// The error log holds what the window's would: the package list as adb
// printed it (nothing), then the notice's words in the user's language.
struct NoHeadsetCase {
    const char* name;
    const char* locale;
    std::string notice_text;
};

class ZarvoPerfRecordNoHeadset : public ZarvoPerfRecord, public testing::WithParamInterface<NoHeadsetCase> {};

TEST_P(ZarvoPerfRecordNoHeadset, IsAnErrorWithTheReason)
{
    const NoHeadsetCase& row = GetParam();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", row.locale);
    process.setProcessEnvironment(environment);
    headset.set_state(test::no_headset());
    const Finished finished = run({"record", "--app", app, "--seconds", "2", "-o", path_to_utf8(out_dir)});
    EXPECT_EQ(finished.status, 2);
    EXPECT_NE(finished.err.find("zarvo-perf: error: no Zarvo headset found"), std::string::npos) << finished.err;
    EXPECT_NE(finished.err.find("ADB: " + row.notice_text), std::string::npos) << finished.err;
    EXPECT_EQ(finished.out, "");
    EXPECT_EQ(headset.calls(), test::expand({test::list_packages}, headset.adb(), "", ""));
    EXPECT_EQ(home.error_log_messages(), (std::vector<std::string>{"", row.notice_text})) << home.error_log_text();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZarvoPerfRecordNoHeadset,
    testing::Values(NoHeadsetCase{"English", "en_US.UTF-8", "Zarvo Device not found，please connect with usb\n"},
                    NoHeadsetCase{"Chinese", "zh_CN.UTF-8", "未连接到Zarvo设备，请使用usb线连接设备。\n"}),
    test::row_name);

TEST_F(ZarvoPerfRecord, CompanionAppMissingWithoutItsPackageFileIsAnError)
{
    test::HeadsetState state = logging_headset();
    std::erase(state.packages, "com.zarvo.vraio.metricstool");
    headset.set_state(state);
    const Finished finished = run({"record", "--app", app, "--seconds", "2", "-o", path_to_utf8(out_dir)});
    EXPECT_EQ(finished.status, 2);
    EXPECT_NE(finished.err.find("the companion app is not installed on the headset and its package file is not "
                                "beside the program: " +
                                path_to_utf8(headset.apk_path())),
              std::string::npos)
        << finished.err;
}

TEST_F(ZarvoPerfRecord, AnAppThatNeverLogsEndsAfterTheWait)
{
    const Finished finished =
        run({"record", "--app", "com.zarvo.silent", "--seconds", "2", "--wait", "2", "-o", path_to_utf8(out_dir)});
    EXPECT_EQ(finished.status, 2);
    EXPECT_NE(finished.err.find("com.zarvo.silent wrote no performance log row within 2 s"), std::string::npos)
        << finished.err;
    expect_only_window_passes(2);
}

// A phone beside the headset: adb refuses until ANDROID_SERIAL picks one,
// and the argument vectors stay the window's.
TEST_F(ZarvoPerfRecord, SerialPicksTheHeadsetThroughTheEnvironment)
{
    test::HeadsetState state = logging_headset();
    state.other_devices = {"R58M40ABCDE"};
    headset.set_state(state);
    const Finished refused = run({"record", "--app", app, "--seconds", "1", "-o", path_to_utf8(out_dir)});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("no Zarvo headset found"), std::string::npos) << refused.err;

    headset.clear_calls();
    const Finished finished =
        run({"record", "--app", app, "--seconds", "1", "-s", state.serial, "-o", path_to_utf8(out_dir)});
    ASSERT_EQ(finished.status, 0) << finished.err;
    expect_pulled_log(finished, 1);
    expect_only_window_passes(3);
}

// devices runs adb itself: without it there is nothing to list.
TEST_F(ZarvoPerfRecord, DevicesWithoutAdbIsAnError)
{
    headset.remove_adb();
    const Finished finished = run({"devices"});
    EXPECT_EQ(finished.status, 2);
    EXPECT_NE(finished.err.find("zarvo-perf: error: cannot run adb (" + headset.adb() + ")"), std::string::npos)
        << finished.err;
    EXPECT_EQ(finished.out, "");
}

}  // namespace
}  // namespace zarvo
