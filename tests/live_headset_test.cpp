// The live simulated headset behind the stand-in adb: its logs must read as
// the tool reads them, grow by one row a second, follow the app turns, and
// appear only once the tool has made a fresh headset ready.

#include "Common/adb_manager.h"
#include "Common/zarvo_helper.h"
#include "Data/csv_reader.h"
#include "Data/session_markers.h"
#include "Data/utf8.h"
#include "fake_adb/live_writer.h"
#include "support/adb_calls.h"
#include "support/core_services.h"
#include "support/fake_headset.h"
#include "support/named_rows.h"
#include "support/recorders.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <sstream>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

namespace fs = std::filesystem;

// A turn starts here: 1'700'000'010 is a whole multiple of 30.
constexpr std::int64_t turn_start = 1'700'000'010;

// Maps each file name directly inside `folder` (not recursively) to its content. std::map keeps
// the names sorted, which the tests use to find the newest log by rbegin.
std::map<std::string, std::string> folder_content(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = test::read_file(entry.path());
    return files;
}

std::size_t row_count(const std::string& log)
{
    // Counts newlines less one for the header, so every line must end in '\n'. For example, a
    // header plus 10 rows holds 11 newlines and gives 10.
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')) - 1;  // less the header
}

class LiveLogs : public testing::Test {
protected:
    fake_adb::LiveState live_from(std::int64_t started)
    {
        // The fixed seed makes the simulation give the same figures on every run. `started` is the
        // second the recording began.
        fake_adb::LiveState live;
        live.simulation.seed = 7;
        live.started = started;
        return live;
    }

    test::TempHome scratch;
    // The reader is given the temporary home, while the writer writes into its Performance folder
    // beneath it.
    fs::path folder = scratch.path() / "Performance";
};

// Ten minutes of recording, read back by the tool's own log store reader.
TEST_F(LiveLogs, ReadAsTheToolReadsThemWithBelievableFigures)
{
    auto live = live_from(turn_start);
    // Seconds turn_start..turn_start+599 inclusive are 600 seconds, hence the 600 rows expected
    // across all apps at the end.
    fake_adb::bring_up_to_date(live, true, folder, turn_start + 599);

    CSVReader reader(scratch.path());
    const auto [apps, logs] = reader.get_csv_names();
    EXPECT_EQ(std::set<std::string>(apps.begin(), apps.end()),
              std::set<std::string>(live.simulation.apps.begin(), live.simulation.apps.end()));
    std::size_t rows = 0;
    for (const auto& app : apps) {
        SCOPED_TRACE(app);
        const auto samples = reader.read_file(app);
        ASSERT_FALSE(samples.empty());
        rows += samples.size();
        const auto refresh = samples.front().display_refresh_rate;
        int drops = 0;
        int memory_rises = 0;
        int memory_clean_ups = 0;
        std::set<std::int64_t> cpu_levels;
        std::set<std::int64_t> gpu_levels;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const ZarvoData& s = samples[i];
            // Every sample keeps the first sample's refresh rate, and fps stays between half of it
            // and all of it.
            EXPECT_EQ(s.display_refresh_rate, refresh);
            EXPECT_LE(s.fps, refresh);
            EXPECT_GE(s.fps, refresh / 2);
            // A drop is fps more than one frame under the refresh rate, and it must coincide
            // exactly with invalid frames.
            const bool drop = s.fps < refresh - 1;
            drops += drop;
            EXPECT_EQ(s.invalid_frame > 0, drop) << "at " << s.timeStamp;
            // Frame time in ms times fps must cover at least 0.9 s. For example, 72 fps × 13 ms =
            // 936.
            EXPECT_GE(s.frameTime * s.fps, 900);
            EXPECT_TRUE(s.cpu_utilization >= 0 && s.cpu_utilization <= 100 && s.gpu_utilization >= 0 &&
                        s.gpu_utilization <= 100);
            EXPECT_GT(s.available_memory, 0);
            cpu_levels.insert(s.cpu_level);
            gpu_levels.insert(s.gup_level);
            if (i == 0)
                continue;
            const ZarvoData& before = samples[i - 1];
            EXPECT_GT(s.timeStamp, before.timeStamp);
            // Only consecutive seconds of the same app are compared. A gap in timeStamp means the
            // other app's turn came between them.
            if (s.timeStamp != before.timeStamp + 1)
                continue;  // the other app ran in between
            // The CPU temperature moves at most 1.2 per second. Memory usage rises in more than
            // half the steps, and at least once it falls by over 100 as a clean-up.
            EXPECT_LE(std::abs(s.cpu_temperature.value - before.cpu_temperature.value), 1.2) << "at " << s.timeStamp;
            memory_rises += s.used_memory > before.used_memory;
            memory_clean_ups += s.used_memory < before.used_memory - 100;
        }
        EXPECT_GT(drops, 0);
        EXPECT_LT(drops, static_cast<int>(samples.size()) / 5);
        EXPECT_GT(cpu_levels.size(), 1u);
        EXPECT_GT(gpu_levels.size(), 1u);
        EXPECT_GT(memory_clean_ups, 0);
        EXPECT_GT(memory_rises, static_cast<int>(samples.size()) / 2);

        // Averages the CPU temperature over an iterator range. The last 30 samples must average
        // more than 2 degrees warmer than the first 30.
        const auto mean_temperature = [](auto first, auto last) {
            return std::accumulate(first, last, 0.0,
                                   [](double sum, const ZarvoData& s) { return sum + s.cpu_temperature.value; }) /
                   static_cast<double>(last - first);
        };
        EXPECT_GT(mean_temperature(samples.end() - 30, samples.end()),
                  mean_temperature(samples.begin(), samples.begin() + 30) + 2);
    }
    EXPECT_EQ(rows, 600u);
}

// Each second adds one row to the running app's log and touches nothing
// else; catching up many seconds at once writes the same bytes.
TEST_F(LiveLogs, GrowOneRowASecondForTheRunningApp)
{
    // Starting 25 s into a turn means the 12 steps cross the turn boundary at started + 5, so the
    // running app changes mid-loop.
    const std::int64_t started = turn_start + 25;
    auto live = live_from(started);
    fake_adb::bring_up_to_date(live, true, folder, started);
    auto before = folder_content(folder);
    for (std::int64_t now = started + 1; now <= started + 12; ++now) {
        fake_adb::bring_up_to_date(live, true, folder, now);
        const auto after = folder_content(folder);
        const std::string running =
            fake_adb::log_name(live.simulation, started, fake_adb::running_app(live.simulation, now));
        for (const auto& [name, log] : after) {
            SCOPED_TRACE(name + " at " + std::to_string(now));
            // A file that did not exist before is compared against the bare header. The old
            // content must be an exact prefix, so logs only ever grow by appending.
            const std::string old = before.count(name) ? before[name] : fake_adb::log_header();
            ASSERT_EQ(log.substr(0, old.size()), old);
            // The running app's log gains one row per second, and every other log gains none.
            EXPECT_EQ(row_count(log) - row_count(old), name == running ? 1u : 0u);
        }
        before = after;
    }

    const fs::path at_once = scratch.path() / "AtOnce";
    auto fresh = live_from(started);
    // A fresh state brought straight to started + 12 in another folder must produce the same
    // files, byte for byte, as the second-by-second run.
    fake_adb::bring_up_to_date(fresh, true, at_once, started + 12);
    EXPECT_EQ(folder_content(at_once), before);
}

TEST_F(LiveLogs, StopWithTheRecordingAndStartAfreshUnderNewNames)
{
    auto live = live_from(turn_start);
    fake_adb::bring_up_to_date(live, true, folder, turn_start + 5);
    const auto first = folder_content(folder);
    // With recording off, nothing is written and live.started is cleared. Turning it on again
    // starts a new log whose name sorts after the older ones and holds a single row.
    fake_adb::bring_up_to_date(live, false, folder, turn_start + 8);
    EXPECT_EQ(folder_content(folder), first);
    EXPECT_FALSE(live.started);

    fake_adb::bring_up_to_date(live, true, folder, turn_start + 9);
    auto second = folder_content(folder);
    ASSERT_EQ(second.size(), first.size() + 1);
    const auto& [new_name, new_log] = *second.rbegin();
    EXPECT_GT(new_name, first.rbegin()->first);
    EXPECT_EQ(row_count(new_log), 1u);
}

// `offset` is seconds from turn_start, which may be negative. `turns` is the number of whole turns
// to count forward from the app running at turn_start.
struct TurnCase {
    const char* name;
    std::size_t app_count;
    std::int64_t offset;  // seconds after the start of a turn
    std::int64_t turns;   // whole turns from that turn
};

class AppTurns : public testing::TestWithParam<TurnCase> {};

// Apps run in their order, each for 30 s, and the activity listing's "Run"
// lines name the running app and no other.
TEST_P(AppTurns, FollowTheClock)
{
    fake_adb::Simulation simulation;
    simulation.apps.resize(GetParam().app_count);
    for (std::size_t i = 0; i < simulation.apps.size(); ++i)
        simulation.apps[i] = "com.zarvo.app" + std::string(1, static_cast<char>('a' + i));
    const auto first = fake_adb::running_app(simulation, turn_start);
    // The expected app is (first + turns) modulo the app count. With three apps and offset 75, 75
    // s is two full 30 s turns, so the app is first + 2. With two apps and offset -1, the second
    // before belongs to the previous turn, which is first + 1 modulo 2.
    const auto expected = (first + static_cast<std::size_t>(GetParam().turns)) % simulation.apps.size();

    const std::int64_t t = turn_start + GetParam().offset;
    EXPECT_EQ(fake_adb::running_app(simulation, t), expected);
    // Collects every listing line containing "Run". Each app's name must appear in them if and
    // only if that app is the expected one.
    std::string run_lines;
    std::istringstream listing(fake_adb::activity_listing(simulation, t));
    for (std::string line; std::getline(listing, line);)
        if (line.find("Run") != std::string::npos)
            run_lines += line + "\n";
    for (std::size_t i = 0; i < simulation.apps.size(); ++i)
        EXPECT_EQ(run_lines.find(simulation.apps[i]) != std::string::npos, i == expected) << simulation.apps[i];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppTurns,
    testing::Values(TurnCase{.name = "FirstSecond", .app_count = 2, .offset = 0, .turns = 0},
                    TurnCase{.name = "LastSecondOfTurn", .app_count = 2, .offset = 29, .turns = 0},
                    TurnCase{.name = "NextTurn", .app_count = 2, .offset = 30, .turns = 1},
                    TurnCase{.name = "BackToTheFirst", .app_count = 2, .offset = 60, .turns = 2},
                    TurnCase{.name = "SecondBefore", .app_count = 2, .offset = -1, .turns = 1},
                    TurnCase{.name = "ThreeAppsThirdTurn", .app_count = 3, .offset = 75, .turns = 2},
                    TurnCase{.name = "ThreeAppsRoundAgain", .app_count = 3, .offset = 90, .turns = 3}),
    test::row_name);

// The running app marks each scene as a stretch in the headset's log, in the
// form the tool reads; a dump holds only lines whose second has passed, and
// only the last ten minutes.
TEST(LiveMarkers, MarkEachSceneOfTheRunningApp)
{
    const fake_adb::Simulation simulation;
    // Sixty-one seconds into the turn, every mark up to the scene starting at +60 is due, but that
    // scene's stop is not.
    const std::int64_t now = turn_start + 61;
    MarkerLogReader reader;
    const auto taken = reader.take(fake_adb::marker_log(simulation, now), turn_start);
    EXPECT_TRUE(taken.errors.empty());
    std::vector<Marker> expected;
    // Scenes alternate between the app's first and second names. Each is marked with a start 0.25
    // s into its first second and a stop 0.75 s into its second at begins + 14.
    for (std::int64_t scene = 0; scene < 4; ++scene) {
        const std::int64_t begins = turn_start + scene * fake_adb::scene_seconds;
        const auto names = fake_adb::scene_names(fake_adb::running_app(simulation, begins));
        const std::string name = scene % 2 == 0 ? names.first : names.second;
        expected.push_back({name, MarkerKind::start, static_cast<double>(begins) + 0.25});
        expected.push_back({name, MarkerKind::stop, static_cast<double>(begins + 14) + 0.75});
    }
    const auto again = fake_adb::scene_names(fake_adb::running_app(simulation, turn_start + 60));
    expected.push_back({again.first, MarkerKind::start, static_cast<double>(turn_start + 60) + 0.25});
    EXPECT_EQ(taken.markers, expected);

    // Both apps' scenes: one stretch each on the samples of the whole minute.
    std::vector<ZarvoData> samples(62);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i].timeStamp = turn_start + static_cast<std::int64_t>(i);
    // Samples cover seconds turn_start..turn_start+61. The marks place as five stretches, and the
    // last never stopped because its stop had not been logged.
    const auto placed = place_markers(taken.markers, samples);
    ASSERT_EQ(placed.stretches.size(), 5u);
    EXPECT_EQ(placed.stretches[1], (Stretch{expected[2].name, 16, 29, false}));
    EXPECT_EQ(placed.stretches[2], (Stretch{expected[4].name, 31, 44, false}));
    // Scene 2 begins at +30, in the other app's turn, so its name differs from scene 0's.
    EXPECT_NE(expected[0].name, expected[4].name);
    EXPECT_TRUE(placed.stretches[4].never_stopped);

    // An hour later, the dump keeps only the last log_buffer_seconds, so its oldest marker is no
    // older than that.
    const auto later = fake_adb::marker_log(simulation, turn_start + 3600);
    const auto old = reader.take(later, turn_start);
    ASSERT_FALSE(old.markers.empty());
    EXPECT_GE(old.markers.front().timeStamp, static_cast<double>(turn_start + 3600 - fake_adb::log_buffer_seconds));
}

// The demo's fresh headset, driven by the tool's own adb manager: the first
// check sequence installs the companion app, switches recording on and starts
// the service; logs follow from then on, one row a second.
using FreshHeadset = test::CoreServicesTest;

TEST_F(FreshHeadset, IsMadeReadyByTheToolAndThenRecords)
{
    const test::NoticeRecorder notices;
    test::FakeHeadset headset;
    fs::remove_all(headset.performance_dir());
    // The log folder is removed first so that any log found afterwards was written after the tool
    // made the headset ready. The clock is pinned to turn_start so that the recording's start can
    // be checked exactly.
    headset.set_state_from_file(fs::path(ZARVO_SOURCE_DIR) / "tools" / "fake_adb" / "fresh_headset.json");
    auto state = headset.state();
    ASSERT_TRUE(state.live);
    state.live->clock = turn_start;
    headset.set_state(state);
    headset.place_apk();
    ADBManager manager(headset.adb(), headset.apk_path());
    // Fills the call templates with this headset's adb, APK path and temporary CSV folder, so they
    // can be compared with the recorded calls.
    const auto expand = [&](const test::Calls& calls) {
        return test::expand(calls, headset.adb(), path_to_utf8(headset.apk_path()), path_to_utf8(get_temp_csv_dir()));
    };

    manager.get_csv(get_temp_csv_dir());
    // The first check sequence finds the companion app missing. It reads the headset's identity,
    // then installs the app, lists and starts the service, and pulls the logs.
    EXPECT_EQ(headset.calls(),
              expand(test::join({{test::list_packages},
                                 test::identity,
                                 {test::install, test::list_services, test::start_service, test::pull_temp}})));
    const auto ready = headset.state();
    EXPECT_NE(std::find(ready.packages.begin(), ready.packages.end(), "com.zarvo.vraio.metricstool"),
              ready.packages.end());
    EXPECT_TRUE(ready.service_running);
    EXPECT_EQ(ready.properties.at("persist.sys.metricstool.recordCSV"), "true");
    ASSERT_EQ(ready.live->started, turn_start);
    // Recording began in the same second the service started, so the pulled log already holds one
    // row.
    const auto first = folder_content(get_log_store_dir());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(row_count(first.begin()->second), 1u);

    headset.clear_calls();
    auto later = ready;
    // Nine seconds later, the sequence is only the ready pull, and the log holds rows for seconds
    // 0..9. The copy pulled to the log store must equal the headset's own folder.
    later.live->clock = turn_start + 9;
    headset.set_state(later);
    manager.get_csv(get_temp_csv_dir());
    EXPECT_EQ(headset.calls(), expand(test::ready_pull));
    const auto second = folder_content(get_log_store_dir());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(row_count(second.begin()->second), 10u);
    EXPECT_EQ(second, folder_content(headset.performance_dir()));
    // Making the headset ready and pulling its logs must raise no notice.
    EXPECT_TRUE(notices.notices().empty());
}

}  // namespace
}  // namespace zarvo
