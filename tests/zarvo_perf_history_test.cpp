// zarvo-perf history and check --baseline, run in the process as the program
// runs them, on a SQLite file and on the PostgreSQL server of this program.

#include "Cli/History/history_command.h"
#include "Cli/cli_app.h"
#include "Data/history_url.h"
#include "support/named_rows.h"
#include "support/postgres_server.h"
#include "support/session_logs.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace zarvo::test {
// The shared PostgreSQL server from which each PostgreSQL run of the fixture takes a fresh
// database.
PostgresServer& history_test_server();
}

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using Engine = HistoryLocation::Engine;

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// Builds the command list the program runs with, the offline commands plus history, and runs it on
// captured streams; it returns the exit status and both texts.
Ran run(std::vector<std::string> args)
{
    std::ostringstream out;
    std::ostringstream err;
    cli::Streams streams{out, err};
    std::vector<cli::CommandAdder> commands = cli::offline_commands();
    commands.push_back(cli::add_history_command);
    Ran ran;
    ran.status = cli::run_zarvo_perf(args, streams, commands);
    ran.out = out.str();
    ran.err = err.str();
    return ran;
}

// A build's session of com.zarvo.game: 100 samples at `fps`, one dropping by one.
std::vector<ZarvoData> build_session(int build, std::int64_t fps)
{
    // The time stamps shift by build × 1000, so build 3 starts 3000 later than the steady samples,
    // giving the 1'700'003'000 checked below.
    auto samples = test::steady_samples(100);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i].timeStamp += build * 1000;
        // Every tenth sample is one frame lower, so the average is fps − 0.1; for example, 72
        // gives 71.9.
        samples[i].fps = i % 10 == 0 ? fps - 1 : fps;
        // When no build is given, this SDK text serves as the build name, as session 6 shows
        // below.
        samples[i].sdk_version = "sdk-" + std::to_string(build);
    }
    return samples;
}

class HistoryCommand : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // The engine parameter picks either a SQLite file inside the temporary home or a new
        // database on the shared server; if the server is not available, the assertion stops the
        // test.
        if (GetParam() == Engine::sqlite) {
            url_ = "sqlite://" + (home_.path() / "team.sqlite").string();
        } else {
            ASSERT_TRUE(test::history_test_server().available()) << test::history_test_server().problem();
            url_ = test::history_test_server().new_database_url();
        }
    }
    std::string write_log(int build, std::int64_t fps)
    {
        // The file name carries the app id, which add needs; a name without one is refused, as the
        // LogWithoutApp row shows.
        const fs::path file = home_.path() / ("2026-com.zarvo.game-performance-" + std::to_string(build) + ".csv");
        test::write_file(file, test::log_text(build_session(build, fps)));
        return file.string();
    }
    Ran history(std::vector<std::string> args)
    {
        // Puts the subcommand word first and the fixture's history URL last.
        args.insert(args.begin(), "history");
        args.push_back("--history");
        args.push_back(url_);
        return run(args);
    }
    test::TempHome home_;
    std::string url_;
};

TEST_P(HistoryCommand, AddListShowAndTrendTellTheSameSessions)
{
    const std::vector<std::int64_t> fps = {72, 72, 71, 72, 60};
    for (std::size_t b = 0; b < fps.size(); ++b) {
        const Ran added = history({"add", write_log(static_cast<int>(b) + 1, fps[b]), "--build", "b" + std::to_string(b + 1),
                                   "--device", "Zarvo One", "--serial", "ZV1"});
        ASSERT_EQ(added.status, 0) << added.err;
        // Each add prints the new session's number, 1 to 5 in order.
        EXPECT_EQ(added.out, std::to_string(b + 1) + "\n");
    }
    // The log of another headset model, without a build: its SDK version.
    ASSERT_EQ(history({"add", write_log(9, 50), "--device", "Zarvo Two"}).status, 0);

    const Ran listed = history({"list", "--app", "com.zarvo.game", "--device", "Zarvo One", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto list = nlohmann::json::parse(listed.out);
    // Session 6 belongs to another headset model and is filtered out by --device.
    ASSERT_EQ(list.size(), 5u);
    // Rewrites build 3's identical log and summarises it directly, so the summary stored in the
    // history can be compared with it.
    const Ran summary = run({"summary", write_log(3, 71), "--json"});
    const auto third = list.at(2);
    EXPECT_EQ(third.at("build"), "b3");
    EXPECT_EQ(third.at("device"), "Zarvo One");
    EXPECT_EQ(third.at("serial"), "ZV1");
    EXPECT_EQ(third.at("samples"), 100);
    EXPECT_EQ(third.at("start"), 1'700'003'000);
    EXPECT_EQ(third.at("summary"), nlohmann::json::parse(summary.out).at("summary"));

    const Ran other = history({"show", "6", "--json"});
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(nlohmann::json::parse(other.out).at("build"), "sdk-9");

    const Ran trend = history({"trend", "fps_avg", "--app", "com.zarvo.game", "--device", "Zarvo One", "--json"});
    ASSERT_EQ(trend.status, 0) << trend.err;
    std::vector<bool> flags;
    const auto points = nlohmann::json::parse(trend.out);
    for (const auto& point : points.at("sessions"))
        flags.push_back(point.at("regression"));
    // 71.9, 71.9, 70.9, 71.9, 59.9: only the last is beyond the builds before it.
    EXPECT_EQ(flags, (std::vector<bool>{false, false, false, false, true}));
    const Ran text = history({"trend", "fps_avg", "--app", "com.zarvo.game"});
    // The text form prints the value followed by the word regression.
    EXPECT_NE(text.out.find("59.9  regression"), std::string::npos) << text.out;
}

TEST_P(HistoryCommand, CheckTakesRefFromTheBuildsBefore)
{
    // Four sessions average 71.9 each; the fifth averages 59.9.
    for (int b = 1; b <= 4; ++b)
        ASSERT_EQ(history({"add", write_log(b, 72), "--build", "b" + std::to_string(b)}).status, 0);
    const std::string slow = write_log(5, 60);
    ASSERT_EQ(history({"add", slow, "--build", "b5"}).status, 0);
    // history:3 takes the three sessions before the checked one, whose median is 71.9; the gate
    // then needs 71.9 × 0.98 ≈ 70.46, so 59.9 fails with status 1.
    const Ran failed = run({"check", slow, "--baseline", "history:3", "--history", url_, "--gate", "fps_avg>=ref-2%"});
    EXPECT_EQ(failed.status, 1) << failed.err;
    // The three before it, not the session itself.
    EXPECT_NE(failed.out.find("baseline: the median of sessions 2, 3, 4 in "), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find("(ref 71.9)"), std::string::npos) << failed.out;
    // Log 6 is not in the history, so all five sessions are used; their median is still 71.9, and
    // the new 71.9 passes.
    const Ran passed = run({"check", write_log(6, 72), "--baseline", "history", "--history", url_, "--gate",
                            "fps_avg>=ref-2%"});
    EXPECT_EQ(passed.status, 0) << passed.out << passed.err;
    EXPECT_NE(passed.out.find("sessions 1, 2, 3, 4, 5 in"), std::string::npos) << passed.out;
    // No session of that headset model yet.
    const Ran none = run({"check", slow, "--baseline", "history", "--history", url_, "--device", "Zarvo Nine",
                          "--gate", "fps_avg>=ref"});
    // Status 2 means the input could not be judged, as opposed to status 1 for a failed gate.
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("has no session of com.zarvo.game on Zarvo Nine"), std::string::npos) << none.err;
}

// The stretches the markers beside a log mark out go into the history, and
// a trend and a baseline may take one stretch.
TEST_P(HistoryCommand, StretchesAreKeptAndJudgedByName)
{
    // Samples 20 to 40 are set to boss_fps, and a markers file beside the log opens and closes a
    // stretch at their time stamps; the stretch name contains quotes that must survive JSON
    // escaping.
    const auto add_build = [&](int build, std::int64_t boss_fps) {
        auto samples = build_session(build, 72);
        for (std::size_t i = 20; i <= 40; ++i)
            samples[i].fps = boss_fps;
        const fs::path file = home_.path() / ("2026-com.zarvo.game-performance-" + std::to_string(build) + ".csv");
        test::write_file(file, test::log_text(samples));
        const std::string start = std::to_string(samples[20].timeStamp);
        const std::string stop = std::to_string(samples[40].timeStamp);
        test::write_file(fs::path(file.string() + ".markers.json"),
                         "{\"markers\": [{\"name\": \"boss \\\"fight\\\"\", \"kind\": \"start\", \"timeStamp\": " + start +
                             "}, {\"name\": \"boss \\\"fight\\\"\", \"kind\": \"stop\", \"timeStamp\": " + stop + "}]}");
        const Ran added = history({"add", file.string(), "--build", "b" + std::to_string(build)});
        EXPECT_EQ(added.status, 0) << added.err;
        return file.string();
    };
    for (int b = 1; b <= 4; ++b)
        add_build(b, 70);
    const std::string slow = add_build(5, 50);

    const Ran shown = history({"show", "5", "--json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const auto session = nlohmann::json::parse(shown.out);
    // The stretch average is exactly the boss frame rate, because every sample inside it was set
    // to 50.
    EXPECT_EQ(session.at("stretches").at("boss \"fight\"").at("fps_avg"), 50);

    const Ran trend = history({"trend", "fps_avg", "--app", "com.zarvo.game", "--stretch", "boss \"fight\"", "--json"});
    ASSERT_EQ(trend.status, 0) << trend.err;
    const auto points = nlohmann::json::parse(trend.out).at("sessions");
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points.at(0).at("value"), 70);
    EXPECT_EQ(points.at(4).at("value"), 50);
    // 50 falls well below the 70 of the builds before it.
    EXPECT_EQ(points.at(4).at("regression"), true);

    const Ran checked = run({"check", slow, "--baseline", "history", "--stretch", "boss \"fight\"", "--history", url_,
                             "--gate", "fps_avg>=ref-5%"});
    EXPECT_EQ(checked.status, 1) << checked.out << checked.err;
    EXPECT_NE(checked.out.find("in the stretch boss \"fight\""), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("(ref 70"), std::string::npos) << checked.out;
    // A stretch no session has is bad input.
    const Ran none = run({"check", slow, "--baseline", "history", "--stretch", "menu", "--history", url_, "--gate",
                          "fps_avg>=ref"});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("has the stretch menu"), std::string::npos) << none.err;
}

// The report of a session in the history shows it among the builds before it.
TEST_P(HistoryCommand, ReportOfASessionInTheHistoryCarriesItsTrend)
{
    const std::vector<std::int64_t> fps = {72, 72, 72, 72, 60};
    std::string slow;
    for (std::size_t b = 0; b < fps.size(); ++b) {
        // Keeps the last log written, session 5, for the report.
        slow = write_log(static_cast<int>(b) + 1, fps[b]);
        ASSERT_EQ(history({"add", slow, "--build", "b" + std::to_string(b + 1), "--device", "Zarvo One"}).status, 0);
    }
    const fs::path page = home_.path() / "report.html";
    const Ran written = run({"report", slow, "-o", page.string(), "--history", url_});
    ASSERT_EQ(written.status, 0) << written.err;
    const std::string html = test::read_file(page);
    EXPECT_NE(html.find("<h2>Across builds</h2>"), std::string::npos);
    EXPECT_NE(html.find("<tr class=\"this\"><th scope=\"row\">b5 (this session)</th>"), std::string::npos);
    EXPECT_NE(html.find("59.0 (regression)"), std::string::npos);
    // A log that is not in the history has no trend.
    const fs::path other = home_.path() / "other.html";
    // Build 9 was never added, so its report has no row among the builds.
    ASSERT_EQ(run({"report", write_log(9, 72), "-o", other.string(), "--history", url_}).status, 0);
    EXPECT_EQ(test::read_file(other).find("Across builds"), std::string::npos);
}

// Runs every fixture test on both engines, with the engine's name used as the test name suffix.
INSTANTIATE_TEST_SUITE_P(Engines, HistoryCommand, testing::Values(Engine::sqlite, Engine::postgresql),
                         [](const testing::TestParamInfo<Engine>& info) {
                             return info.param == Engine::sqlite ? "SQLite" : "PostgreSQL";
                         });

struct RefusalRow {
    const char* name;
    std::vector<std::string> args;
    const char* said;
};

class HistoryRefusal : public testing::TestWithParam<RefusalRow> {};

TEST_P(HistoryRefusal, ExitsTwoAndSaysWhy)
{
    test::TempHome home;
    const Ran ran = run(GetParam().args);
    EXPECT_EQ(ran.status, 2);
    EXPECT_NE(ran.err.find(GetParam().said), std::string::npos) << ran.err;
    // The password from the URL must not be echoed in the error text.
    EXPECT_EQ(ran.err.find("hunter2"), std::string::npos) << ran.err;
}

using test::PrintTo;
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryRefusal,
    testing::Values(
        RefusalRow{"PasswordInTheUrl", {"history", "list", "--history", "postgresql://ci:hunter2@db/perf"}, "~/.pgpass"},
        RefusalRow{"NotAHistoryUrl", {"history", "list", "--history", "/tmp/h.sqlite"}, "starts with sqlite:///"},
        RefusalRow{"UnknownKey", {"history", "trend", "fps_average", "--app", "a"}, "unknown key 'fps_average'"},
        RefusalRow{"NoSuchSession", {"history", "show", "42"}, "the history has no session 42"},
        RefusalRow{"LogWithoutApp", {"history", "add", "/nonexistent/log.csv"}, "names none"},
        RefusalRow{"BadBaseline", {"check", "x-a-performance.csv", "--baseline", "history:0", "--gate", "fps_avg>=ref"},
                   "--baseline takes history or history:N"},
        RefusalRow{"BaselineAndReference",
                   {"check", "x-a-performance.csv", "--baseline", "history", "--reference", "r.csv", "--gate", "fps_avg>=ref"},
                   "excludes"}),
    test::row_name);

TEST(HistoryDefault, IsTheEnvironmentsElseAFileInTheUserDataFolder)
{
    test::TempHome home;
    // With the variable unset, the default is a SQLite file in the temporary home's data folder;
    // once it is set, its URL is used; an explicit argument wins over the variable, which is still
    // set on the next check.
    test::set_env("ZARVO_HISTORY", std::nullopt);
    EXPECT_EQ(cli::history_location(std::nullopt).path,
              (home.path() / "ZarvoPerformanceData" / "history.sqlite").string());
    test::set_env("ZARVO_HISTORY", "postgresql://ci@db/perf");
    EXPECT_EQ(cli::history_location(std::nullopt).database, "perf");
    EXPECT_EQ(cli::history_location("sqlite:///x/y.sqlite").path, "/x/y.sqlite");
    // Unsets the variable again so that later tests in the process do not pick it up.
    test::set_env("ZARVO_HISTORY", std::nullopt);
}

// Without a history yet, a report neither has a trend nor makes one.
TEST(HistoryDefault, AReportMakesNoHistory)
{
    test::TempHome home;
    test::set_env("ZARVO_HISTORY", std::nullopt);
    const fs::path log = home.path() / "2026-com.zarvo.game-performance.csv";
    test::write_file(log, test::log_text(test::steady_samples(20)));
    const Ran written = run({"report", log.string(), "-o", (home.path() / "r.html").string()});
    ASSERT_EQ(written.status, 0) << written.err;
    // The report must not create the default history file.
    EXPECT_FALSE(fs::exists(home.path() / "ZarvoPerformanceData" / "history.sqlite"));
    EXPECT_EQ(test::read_file(home.path() / "r.html").find("Across builds"), std::string::npos);
}

// A server that is gone: the add fails, says so, and says how to add the
// kept log later; once the server is back, that works.
TEST(HistoryServerGone, AddSaysTheLogIsKeptForLater)
{
    test::TempHome home;
    // A server of its own, so stopping it leaves the shared server running for the other tests.
    test::PostgresServer own;
    ASSERT_TRUE(own.available()) << own.problem();
    const std::string url = own.new_database_url();
    const fs::path log = home.path() / "2026-com.zarvo.game-performance.csv";
    test::write_file(log, test::log_text(test::steady_samples(20)));
    // Stopped only after the database exists, so the URL is valid but nothing answers it.
    own.stop();
    const Ran refused = run({"history", "add", log.string(), "--history", url});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("cannot open the history"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("the log is kept at " + log.string() + ": add it later with 'zarvo-perf history add'"),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(fs::exists(log));
    // After the restart, the same URL and the kept log are added successfully.
    own.start();
    EXPECT_EQ(run({"history", "add", log.string(), "--history", url}).status, 0);
}

}  // namespace
}  // namespace zarvo
