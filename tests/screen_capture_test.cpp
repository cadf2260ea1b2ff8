// Pictures of the headset's screen: the stand-in draws them, the window
// pairs each with the sample newest when it was taken, keeps them with their
// list, skips the ones that fail, and shows them on the Session tab. The
// pairing is checked through the number the stand-in writes into each PNG's
// text chunk "sample" (kept in the JPEG's comment), the same number it draws.

#include "Common/adb_commands.h"
#include "Common/screen_capture.h"
#include "Data/screen_captures.h"
#include "Data/utf8.h"
#include "Session/session_pictures.h"
#include "support/named_rows.h"
#include "support/session_logs.h"
#include "support/window_fixture.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QSaveFile>
#include <QSpinBox>
#include <QItemSelectionModel>
#include <QTableView>
#include <qcustomplot.h>

#include <algorithm>
#include <chrono>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;

// Tests the screen pictures end to end: how the list beside them is written, read and filtered,
// which picture is nearest a sample, how a picture is paired with a row of the log, what the fake
// headset's screencap returns, and how shrink_picture scales or refuses a picture. picture_of and
// drawn_sample decode bytes and read back the "sample" text the headset writes, count_calls
// tallies recorded adb calls by one argument, and ask runs the fake adb directly. WindowCapture
// opens a window on a live headset with short adb limits and waits for the folder of pictures to
// list enough entries. The window tests check the pictures written during recording, the Session
// tab's display, the commands sent with capture off, and that each failing capture is skipped and
// reported once.
QImage picture_of(const std::string& bytes)
{
    return QImage::fromData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// The number the stand-in drew on a picture.
int drawn_sample(const QImage& image)
{
    bool ok = false;
    // Returns -1 when the text is missing or not a number, so an unmarked picture never matches a
    // real sample index.
    const int sample = image.text("sample").toInt(&ok);
    return ok ? sample : -1;
}

std::size_t count_calls(const std::vector<test::Args>& calls, const std::string& word)
{
    // Matches whole arguments only: "pull" counts {adb, "pull", from, to} but not an argument that
    // merely contains the word.
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const test::Args& call) {
        return std::find(call.begin(), call.end(), word) != call.end();
    }));
}

// --- the list beside the pictures ---

TEST(CaptureList, WritesAndReadsBack)
{
    const CaptureList list{"1700000010-com.zarvo.skyrace-performance.csv",
                           {{"screen-000001.jpg", 4, 1700000014}, {"screen-000002.jpg", 9, 1700000019}}};
    const std::string text = captures_json(list);
    // Both key names must appear in the written text, so the JSON carries the log name and each
    // picture's timestamp.
    EXPECT_NE(text.find("\"log\""), std::string::npos);
    EXPECT_NE(text.find("\"timeStamp\""), std::string::npos);
    // Reading back what was written must give an equal list, entry for entry.
    EXPECT_EQ(parse_captures_json(text), list);
}

struct ListCase {
    const char* name;
    const char* text;
    std::size_t kept;  // entries that survive
};

class CaptureListRows : public testing::TestWithParam<ListCase> {};

TEST_P(CaptureListRows, KeepsOnlyPicturesInsideTheFolder)
{
    // A path leaving the folder, a negative sample or a missing file each drop their entry; a
    // non-object entry is dropped while the next one stays, and that kept entry has no timeStamp
    // and sample 0, so both are allowed.
    EXPECT_EQ(parse_captures_json(GetParam().text).captures.size(), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureListRows,
    testing::Values(ListCase{"Good", R"({"log":"a","captures":[{"file":"x.jpg","sample":1,"timeStamp":2}]})", 1},
                    ListCase{"PathLeavesFolder", R"({"log":"a","captures":[{"file":"../x.jpg","sample":1}]})", 0},
                    ListCase{"NegativeSample", R"({"log":"a","captures":[{"file":"x.jpg","sample":-1}]})", 0},
                    ListCase{"NoFile", R"({"log":"a","captures":[{"sample":1}]})", 0},
                    ListCase{"NotAnObjectEntry", R"({"log":"a","captures":[3,{"file":"y.jpg","sample":0}]})", 1}),
    test::row_name);

TEST(CaptureList, MalformedTextIsAValueError)
{
    // Empty text, a top-level array, an object without captures, and text cut off mid-value each
    // throw ValueError rather than giving an empty list.
    for (const char* text : {"", "[]", "{\"log\":\"a\"}", "{\"captures\":"})
        EXPECT_THROW(parse_captures_json(text), ValueError) << text;
}

TEST(CaptureList, NearestPictureTiesGoToTheEarlier)
{
    // Pictures at samples 10, 20 and 40: sample 15 is 5 from both 10 and 20 and goes to the
    // earlier, 16 goes to 20, and samples before the first or after the last go to the ends.
    const std::vector<ScreenCapture> captures{{"a", 10, 0}, {"b", 20, 0}, {"c", 40, 0}};
    EXPECT_EQ(nearest_capture(captures, 0), 0u);
    EXPECT_EQ(nearest_capture(captures, 15), 0u);
    EXPECT_EQ(nearest_capture(captures, 16), 1u);
    EXPECT_EQ(nearest_capture(captures, 99), 2u);
    EXPECT_EQ(nearest_capture({}, 3), std::nullopt);
}

// --- pairing a picture with a sample ---

struct PairCase {
    const char* name;
    // Seconds at which the log was pulled.
    double pulled_at;
    // Seconds at which the picture was taken.
    double taken_at;
    // Rows the pulled log held.
    std::size_t count;
    // The row the picture should be paired with.
    std::size_t sample;
};

class Pairing : public testing::TestWithParam<PairCase> {};

TEST_P(Pairing, EachSecondBeforeThePullIsOneRowFewer)
{
    const auto& c = GetParam();
    SeenSamples seen{"log", c.count, {}, c.pulled_at};
    // last_stamps holds the timestamps of up to the last 16 rows, each the row index plus 1000:
    // with 30 rows they are 1014 to 1029 for rows 14 to 29, so the timeStamp check shows the pair
    // takes the chosen row's own stamp.
    for (std::size_t i = 0; i < std::min<std::size_t>(c.count, 16); ++i)
        seen.last_stamps.push_back(static_cast<std::int64_t>(1000 + c.count - std::min<std::size_t>(c.count, 16) + i));
    const auto paired = pair_with_sample(seen, c.taken_at);
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->sample, c.sample);
    EXPECT_EQ(paired->timeStamp, static_cast<std::int64_t>(1000 + c.sample));
}

INSTANTIATE_TEST_SUITE_P(Cases, Pairing,
                         testing::Values(PairCase{"PulledAtOnce", 10.2, 10.0, 30, 29},
                                         PairCase{"PulledMostOfASecondLater", 10.8, 10.0, 30, 28},
                                         PairCase{"PulledTwoSecondsLater", 12.4, 10.0, 30, 27},
                                         PairCase{"PulledBefore", 9.0, 10.0, 30, 29},
                                         PairCase{"NeverBeforeTheFirst", 50.0, 10.0, 3, 0}),
                         test::row_name);

TEST(Pairing, NoSamplesNoPair)
{
    // With no rows seen there is nothing to pair, so no pair is returned.
    EXPECT_EQ(pair_with_sample(SeenSamples{"log", 0, {}, 1.0}, 0.0), std::nullopt);
}

// --- the stand-in's screen ---

struct Answer {
    std::string out;
    // Stays -1 when the process did not finish, so a failed run never reads as success.
    int status = -1;
};

Answer ask(const test::FakeHeadset& headset, const test::Args& args)
{
    QStringList arguments;
    for (const auto& arg : args)
        arguments << QString::fromStdString(arg);
    QProcess adb;
    adb.start(QString::fromStdString(headset.adb()), arguments);
    // Waits without a time limit; a false return leaves the empty Answer.
    if (!adb.waitForFinished(-1))
        return {};
    // The raw bytes of standard output, so an image comes back as the fake adb printed it.
    return {adb.readAllStandardOutput().toStdString(), adb.exitCode()};
}

class StandInScreen : public test::CoreServicesTest {
protected:
    test::FakeHeadset headset{test::recorded_live_headset()};
};

// The number on the screen is the newest row of the running app's log, as
// the pulled log itself shows.
TEST_F(StandInScreen, DrawsTheRunningAppsNewestSample)
{
    const Answer answer = ask(headset, {"exec-out", "screencap -p"});
    ASSERT_EQ(answer.status, 0);
    const QImage image = picture_of(answer.out);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 1280);
    const std::string app = image.text("app").toStdString();
    const fs::path pulled = home.path() / "pulled";
    fs::create_directories(pulled);
    ASSERT_EQ(ask(headset, {"pull", "/sdcard/Performance", path_to_utf8(pulled)}).status, 0);
    std::string newest;
    for (const auto& entry : fs::directory_iterator(pulled / "Performance"))
        if (entry.path().filename().string().find("-" + app + "-") != std::string::npos)
            newest = std::max(newest, entry.path().filename().string());
    ASSERT_FALSE(newest.empty()) << app;
    const std::string log = test::read_file(pulled / "Performance" / newest);
    // The row count is the newline count less the header line; for a header and 5 rows that is 6 -
    // 1 = 5, and the drawn sample is the last row's zero-based index, 4.
    const auto rows = static_cast<int>(std::count(log.begin(), log.end(), '\n')) - 1;
    EXPECT_EQ(drawn_sample(image), rows - 1);
    // The screencap must be the first recorded call, ahead of the pull above.
    EXPECT_EQ(headset.calls().front(), (test::Args{headset.adb(), "exec-out", "screencap -p"}));
}

TEST_F(StandInScreen, BytesAreLeftAsTheyAreAndBlackIsBlack)
{
    auto state = test::recorded_live_headset();
    // With "\r\n" line endings the image must still decode, so no line-ending translation touched
    // the picture's bytes.
    state.line_end = "\r\n";
    state.screen_black = true;
    headset.set_state(state);
    const QImage image = picture_of(ask(headset, {"exec-out", "screencap -p"}).out);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(640, 360), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 0));
    // screencap without -p is refused with status 2.
    EXPECT_EQ(ask(headset, {"exec-out", "screencap"}).status, 2);
}

TEST(ShrinkPicture, ScalesToJpegAndRefusesBlackAndGarbage)
{
    QImage screen(1280, 720, QImage::Format_RGB32);
    screen.fill(qRgb(40, 160, 60));
    screen.setText("sample", "17");
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    screen.save(&buffer, "PNG");
    // The sample number written as PNG text must survive the shrink into the JPEG.
    const QImage small = picture_of(shrink_picture(png.toStdString()));
    EXPECT_EQ(small.width(), capture_width);
    EXPECT_EQ(small.height(), 270);
    EXPECT_EQ(drawn_sample(small), 17);
    // Passing true as the second argument gives 540 rows instead of 270 from the same 1280 by 720
    // picture.
    EXPECT_EQ(picture_of(shrink_picture(png.toStdString(), true)).height(), 540);

    screen.fill(Qt::black);
    QByteArray black;
    QBuffer black_buffer(&black);
    black_buffer.open(QIODevice::WriteOnly);
    screen.save(&black_buffer, "PNG");
    // An all-black screen and text that is not an image are both refused with ValueError rather
    // than saved.
    EXPECT_THROW(shrink_picture(black.toStdString()), ValueError);
    EXPECT_THROW(shrink_picture("error: closed"), ValueError);
}

// --- the window ---

class WindowCapture : public test::WindowFixture {
protected:
    // A live headset on the real clock, recording from now on.
    static test::HeadsetState live_headset()
    {
        auto state = test::ready_headset();
        // Turning this property on makes the headset record its log from the start.
        state.properties["persist.sys.metricstool.recordCSV"] = "true";
        state.live = test::LiveHeadset{5, {}, std::nullopt, std::nullopt};
        return state;
    }

    std::unique_ptr<ZarvoGraphWindow> live_window(const test::HeadsetState& state, bool capture)
    {
        // The state has to be set before the window opens, since opening it already talks to the
        // headset.
        headset.set_state(state);
        auto window = open_window(true);
        AdbLimits limits;
        // Shell commands get 2000 ms and 2 MiB of output (2 << 20 bytes); the Hanging and Huge
        // failure cases are sized to exceed these.
        limits.shell = std::chrono::milliseconds(2000);
        limits.output_cap = std::size_t{2} << 20;
        window->adb.set_limits(limits);
        // The capture interval is set to its lowest value so pictures arrive quickly enough for
        // the test's waits.
        window->screens.interval_box->setValue(1);
        window->screens.capture_box->setChecked(capture);
        return window;
    }

    fs::path screens() const { return home.path() / "ZarvoPerformanceData" / "Screens"; }

    // The one folder of pictures, once it lists `count` of them.
    std::optional<std::pair<fs::path, CaptureList>> wait_for_pictures(std::size_t count, int ms)
    {
        std::optional<std::pair<fs::path, CaptureList>> found;
        wait_until(
            [&] {
                std::error_code code;
                // The error_code overload yields no entries rather than throwing while the Screens
                // folder does not exist yet.
                for (const auto& entry : fs::directory_iterator(screens(), code)) {
                    try {
                        // A list being written or unreadable throws and is skipped; the next poll
                        // tries again, and the last folder found with enough entries wins.
                        auto list = read_captures(entry.path());
                        if (list.captures.size() >= count)
                            found.emplace(entry.path(), std::move(list));
                    } catch (const std::exception&) {
                    }
                }
                return found.has_value();
            },
            ms);
        return found;
    }
};

TEST_F(WindowCapture, EveryPictureShowsTheSampleItIsPairedWith)
{
    const auto window = live_window(live_headset(), true);
    // Waits up to 20 s for a folder listing six pictures; on failure the error log is printed to
    // show why.
    const auto pictures = wait_for_pictures(6, 20000);
    ASSERT_TRUE(pictures) << home.error_log_text();
    const auto& [folder, list] = *pictures;
    // Each folder is named after the log its pictures belong to.
    EXPECT_EQ(folder.filename().string(), list.log);
    EXPECT_NE(list.log.find("-performance.csv"), std::string::npos);
    for (const auto& capture : list.captures) {
        const QImage image = picture_of(test::read_file(folder / capture.file));
        ASSERT_FALSE(image.isNull()) << capture.file;
        EXPECT_EQ(image.width(), capture_width);
        EXPECT_NE(list.log.find("-" + image.text("app").toStdString() + "-"), std::string::npos) << capture.file;
        const int drawn = drawn_sample(image);
        // A picture may show the row next to the one it was paired with, so a difference of one
        // either way is accepted.
        EXPECT_LE(std::abs(drawn - static_cast<int>(capture.sample)), 1)
            << capture.file << " shows " << drawn << ", paired with " << capture.sample;
    }
    // The Session tab shows the picture nearest the sample under the pointer.
    window->tab_parent->setCurrentIndex(2);
    ASSERT_TRUE(wait_until([&] { return window->session_tab->review() && window->session_tab->review()->sample_count > 0; }));
    const auto& shown = window->session_tab->pictures->captures().captures;
    ASSERT_FALSE(shown.empty());
    // A picture inside the timeline's samples, away from the last one shown.
    const std::size_t in_view = window->session_tab->review()->sample_count - 1;
    std::size_t target = 0;
    // Stops at the last picture whose successor is not below in_view: with pictures at samples 2,
    // 4 and 7 and in_view 6, the target is the one at 4.
    while (target + 1 < shown.size() && shown[target + 1].sample < in_view)
        ++target;
    const QPoint at = window->session_tab->timeline->point_at(SessionTimeline::fps_pane, double(shown[target].sample));
    QMouseEvent move(QEvent::MouseMove, at, window->session_tab->timeline->plot->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Sending the move straight to the plot works without showing the window and makes the tab
    // pick the picture nearest the pointer.
    QCoreApplication::sendEvent(window->session_tab->timeline->plot, &move);
    // Two pictures may share a sample: the earlier of them is shown.
    EXPECT_EQ(window->session_tab->pictures->shown(), nearest_capture(shown, shown[target].sample));
    EXPECT_FALSE(window->session_tab->pictures->picture->pixmap().isNull());
    // For a person to look at: the tab with its picture, in the build folder.
    window->root->show();
    // QSaveFile writes to a temporary file and replaces the target only on commit; the relative
    // path lands in the working directory.
    QSaveFile out("session_tab_screen.png");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(window->root->grab().save(&out, "PNG"));
    ASSERT_TRUE(out.commit());
}

TEST_F(WindowCapture, OffByDefaultAndThenNoAdbCommandChanges)
{
    const auto window = live_window(live_headset(), false);
    EXPECT_FALSE(window->screens.capture_box->isChecked());
    // Six pulls show the poller has run for a while, and the extra 1.5 s leaves time for any late
    // command to appear.
    ASSERT_TRUE(wait_until([&] { return count_calls(headset.calls(), "pull") >= 6; }, 10000));
    QTest::qWait(1500);
    const auto expected_kinds = std::vector<test::Args>{
        adb_commands::list_packages(headset.adb()),        adb_commands::get_model(headset.adb()),
        adb_commands::get_serial_number(headset.adb()),    adb_commands::get_system_version(headset.adb()),
        adb_commands::record_csv_on(headset.adb()),        adb_commands::list_metrics_services(headset.adb()),
        adb_commands::start_metrics_service(headset.adb()), adb_commands::list_running_activities(headset.adb()),
        adb_commands::install(headset.adb(), path_to_utf8(headset.apk_path())),
        // The app's markers, read once a second while "Read markers from the app" is on.
        adb_commands::read_markers(headset.adb()),
    };
    for (const auto& call : headset.calls()) {
        // A pull has four arguments: adb, "pull", the device path and the local folder.
        const bool pull = call.size() == 4 && call[1] == "pull";
        EXPECT_TRUE(pull || std::find(expected_kinds.begin(), expected_kinds.end(), call) != expected_kinds.end())
            << call[1] << " " << (call.size() > 2 ? call[2] : "");
    }
    // With capture off no screencap is sent and the Screens folder is never created.
    EXPECT_EQ(count_calls(headset.calls(), "exec-out"), 0u);
    EXPECT_FALSE(fs::exists(screens()));
}

// Choosing an incident shows the picture nearest its worst sample.
TEST_F(WindowCapture, AnIncidentShowsThePictureNearestItsWorstSample)
{
    const auto window = open_window(false);
    auto samples = test::steady_samples(40);
    samples[21].fps = 40;
    // The dip runs over samples 21 to 23 with 30 fps at 22, so the incident's worst sample is 22.
    samples[22].fps = 30;  // the worst
    samples[23].fps = 45;
    const std::string app = "com.zarvo.demo";
    fs::create_directories(store());
    test::write_file(store() / ("1662357787-" + app + "-performance.csv"), test::log_text(samples));
    // The reader has to scan the store before the names are set and the combo chooses the app.
    window->csv_reader.get_csv_names();
    window->names.set(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{app}));
    window->set_combo_text(QString::fromStdString(app));
    reread(*window);
    ASSERT_TRUE(wait_until([&] { return window->session_tab->review() && !window->session_tab->review()->incidents.empty(); }));

    const fs::path folder = home.path() / "pictures";
    fs::create_directories(folder);
    CaptureList list{"1662357787-com.zarvo.demo-performance.csv", {}};
    for (const std::size_t sample : {0, 10, 20, 30}) {
        QImage image(480, 270, QImage::Format_RGB32);
        // Each picture gets its own shade of green so they differ, though only their indexes are
        // checked.
        image.fill(qRgb(20, 100 + int(sample), 40));
        const std::string name = "screen-" + std::to_string(sample) + ".jpg";
        ASSERT_TRUE(image.save(QString::fromStdString(path_to_utf8(folder / name)), "JPEG"));
        list.captures.push_back({name, sample, 0});
    }
    window->session_tab->show_captures(folder, list);
    EXPECT_TRUE(window->session_tab->pictures->widget->isVisibleTo(window->session_tab->page));
    // Before an incident is chosen the first picture is shown.
    EXPECT_EQ(window->session_tab->pictures->shown(), 0u);  // the first until one is chosen
    window->session_tab->incident_view->setCurrentIndex(window->session_tab->incident_view->model()->index(0, 0));
    EXPECT_EQ(window->session_tab->review()->incidents[0].worst, 22u);
    // Worst sample 22 is 2 from the picture at 20 and 8 from the one at 30, so the third picture,
    // index 2, is shown.
    EXPECT_EQ(window->session_tab->pictures->shown(), 2u);
    EXPECT_FALSE(window->session_tab->pictures->picture->pixmap().isNull());
    EXPECT_EQ(window->session_tab->pictures->caption->text().toStdString(), "Screen at sample: 20");
}

struct FailureCase {
    const char* name;
    // Changes the headset state so that screencap fails in one way.
    std::function<void(test::HeadsetState&)> spoil;
    const char* logged;  // a word of the one error report
};

class CaptureFailures : public WindowCapture, public testing::WithParamInterface<FailureCase> {};

// A capture that fails is skipped and noted once; the poller keeps its pace.
TEST_P(CaptureFailures, SkipThePictureOnly)
{
    auto state = live_headset();
    GetParam().spoil(state);
    // Capture starts off so the poller's pace can first be measured without it.
    const auto window = live_window(state, false);
    ASSERT_TRUE(wait_until([&] { return count_calls(headset.calls(), "pull") >= 1; }, 10000));
    // The poller's pace without capture, then with it, in the same run.
    const auto passes_in = [&](int ms) {
        headset.clear_calls();
        QTest::qWait(ms);
        return headset.calls();
    };
    const std::size_t alone = count_calls(passes_in(4000), "pull");
    window->screens.capture_box->setChecked(true);
    const auto calls = passes_in(4000);
    EXPECT_GE(count_calls(calls, "exec-out"), 2u);
    // With capture on, the pulls in 4 s must stay near the pace without it: if 8 pulls ran alone,
    // at least 0.75 * 8 - 1 = 5 are needed.
    EXPECT_GE(double(count_calls(calls, "pull")), 0.75 * double(alone) - 1)
        << count_calls(calls, "pull") << " passes with capture, " << alone << " without";
    std::error_code code;
    std::size_t pictures = 0;
    for (const auto& entry : fs::recursive_directory_iterator(screens(), code))
        pictures += entry.path().extension() == ".jpg";
    // A failed capture leaves no picture file behind.
    EXPECT_EQ(pictures, 0u);
    const std::string log = home.error_log_text();
    std::size_t reports = 0;
    // Searching again from one past each match counts every report; the failure repeats on each
    // capture but must be reported only once.
    for (std::size_t at = log.find(GetParam().logged); at != std::string::npos; at = log.find(GetParam().logged, at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureFailures,
    testing::Values(FailureCase{"Failing",
                                [](test::HeadsetState& s) {
                                    s.die_for = "screencap -p";
                                    s.die_after = 100;
                                },
                                "ended by signal"},
                    FailureCase{"Hanging",
                                [](test::HeadsetState& s) {
                                    s.stall_for = "screencap -p";
                                    // A 30000 ms stall is far beyond the 2000 ms shell limit, so
                                    // the command is stopped.
                                    s.stall_ms = 30000;
                                },
                                "did not end within"},
                    FailureCase{"Huge",
                                [](test::HeadsetState& s) {
                                    s.flood_for = "screencap -p";
                                    // 3 MiB of output is more than the 2 MiB cap the window sets.
                                    s.flood_bytes = 3 << 20;
                                },
                                "printed more than"},
                    FailureCase{"Black", [](test::HeadsetState& s) { s.screen_black = true; }, "came back black"}),
    test::row_name);

}  // namespace
}  // namespace zarvo
