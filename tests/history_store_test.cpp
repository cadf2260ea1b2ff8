// The history of sessions, the same cases on a SQLite file and on a real
// PostgreSQL server that this program starts once for all of them.

#include "Data/history_baseline.h"
#include "Data/history_entry.h"
#include "Data/history_url.h"
#include "History/history_store.h"
#include "support/postgres_server.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>

namespace zarvo::test {
PostgresServer& history_test_server();
}

namespace zarvo {

// One server for every case of this program, started by the first that needs it.
test::PostgresServer& test::history_test_server()
{
    // A function-local static is built on the first call and lives until the program exits, so
    // every case, under both engines and in the HistoryServer cases, shares this one instance;
    // since C++11 that first construction is thread-safe.
    static test::PostgresServer shared;
    return shared;
}

namespace {

namespace fs = std::filesystem;
using Engine = HistoryLocation::Engine;

// Short name for the shared server used by the fixture, by url_of and by the password case.
test::PostgresServer& server() { return test::history_test_server(); }

// Builds a complete session in which several fields come from the arguments: build "412" gives
// serial "ZV01412" and log path "/logs/com.zarvo.game-412.csv". The "boss fight" stretch gets fps
// - 2, so fps 72 becomes 70 and 60 becomes 58, as TrendFollowsOneKeyAcrossBuilds expects.
HistoryEntry session(const std::string& app, const std::string& build, double start, double fps = 72,
                     const std::string& device = "Zarvo One")
{
    HistoryEntry entry;
    entry.app = app;
    entry.build = build;
    entry.device = device;
    entry.serial = "ZV01" + build;
    entry.start = start;
    entry.duration = 599;
    entry.samples = 600;
    entry.summary = {{"fps_avg", fps}, {"frame_time_p99", 14.5}, {"samples", 600}};
    // These incidents are not in (kind, cause) order. AddedSessionComesBackWhole sorts its copy by
    // (kind, cause) before comparing, because show must return them in that order.
    entry.incidents = {{"low_fps", "gpu_bound", 3}, {"low_fps", "thermal_throttling", 1}, {"cpu_temperature", "", 2}};
    entry.stretches["boss fight"] = {{"fps_avg", fps - 2}, {"samples", 120}};
    entry.log_path = "/logs/" + app + "-" + build + ".csv";
    entry.report_path = "/logs/report.html";
    entry.screens_path = "/logs/Screens";
    return entry;
}

// Each case runs once per engine, with a fresh TempHome and a fresh location. Under SQLite the
// file lives in the temporary home. Under PostgreSQL each case gets a new database on the shared
// server, so no case sees another's sessions.
class HistoryStoreTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (GetParam() == Engine::sqlite) {
            location_.path = (home_.path() / "ZarvoPerformanceData" / "history.sqlite").string();
        } else {
            // An ASSERT in SetUp ends the case before its body runs, and reports why the server
            // could not be used.
            ASSERT_TRUE(server().available()) << server().problem();
            location_ = parse_history_url(server().new_database_url());
        }
    }
    test::TempHome home_;
    HistoryLocation location_;
};

TEST_P(HistoryStoreTest, AddedSessionComesBackWhole)
{
    HistoryStore store(location_);
    EXPECT_EQ(store.schema_version(), history_schema_version);
    HistoryEntry entry = session("com.zarvo.game", "412", 1'700'000'000);
    // add returns the new id. Storing it in entry makes the whole-entry comparison below include
    // the id.
    entry.id = store.add(entry);
    EXPECT_GT(entry.id, 0);
    std::sort(entry.incidents.begin(), entry.incidents.end(),
              [](const auto& a, const auto& b) { return std::tie(a.kind, a.cause) < std::tie(b.kind, b.cause); });
    EXPECT_EQ(store.show(entry.id), entry);
    // Only one session exists, so id + 1 was never handed out and show must return nothing rather
    // than throw.
    EXPECT_EQ(store.show(entry.id + 1), std::nullopt);
    // A second store on the same history sees it too.
    HistoryStore again(location_);
    // A second store opened on the same location must read what the first committed.
    ASSERT_EQ(again.list({}).size(), 1u);
    EXPECT_EQ(again.list({}).front(), entry);
}

TEST_P(HistoryStoreTest, ListsByAppAndDeviceOldestFirst)
{
    HistoryStore store(location_);
    const auto a = store.add(session("com.a", "2", 300));
    const auto b = store.add(session("com.a", "1", 100, 72, "Zarvo Two"));
    const auto c = store.add(session("com.b", "1", 200));
    // d has the same start as a and a higher id, so the id breaks the tie and puts a before d.
    const auto d = store.add(session("com.a", "3", 300));  // the same start as a: by id
    const auto ids = [](const std::vector<HistoryEntry>& entries) {
        std::vector<std::int64_t> out;
        for (const HistoryEntry& entry : entries)
            out.push_back(entry.id);
        return out;
    };
    // Sorted by start: b at 100, c at 200, then a and d at 300.
    EXPECT_EQ(ids(store.list({})), (std::vector<std::int64_t>{b, c, a, d}));
    EXPECT_EQ(ids(store.list({"com.a", std::nullopt})), (std::vector<std::int64_t>{b, a, d}));
    EXPECT_EQ(ids(store.list({"com.a", "Zarvo One"})), (std::vector<std::int64_t>{a, d}));
    EXPECT_EQ(ids(store.list({std::nullopt, "Zarvo Two"})), (std::vector<std::int64_t>{b}));
    EXPECT_TRUE(store.list({"com.c", std::nullopt}).empty());
    // The newest two of com.a, and the newest two that started before 300.
    EXPECT_EQ(ids(store.newest({"com.a", std::nullopt}, 2)), (std::vector<std::int64_t>{a, d}));
    // Only sessions that started strictly before 300 count here, which leaves b, the one com.a
    // session at 100.
    EXPECT_EQ(ids(store.newest({"com.a", std::nullopt}, 2, 300.0)), (std::vector<std::int64_t>{b}));
}

TEST_P(HistoryStoreTest, TrendFollowsOneKeyAcrossBuilds)
{
    HistoryStore store(location_);
    store.add(session("com.a", "1", 100, 72));
    // A session without fps_avg and without stretches still yields a trend point, with no value.
    // That is why com.a has three points, while com.b's session is filtered out.
    HistoryEntry without = session("com.a", "2", 200, 71);
    without.summary.erase("fps_avg");
    without.stretches.clear();
    store.add(without);
    store.add(session("com.a", "3", 300, 60));
    store.add(session("com.b", "1", 150, 50));
    const std::vector<TrendPoint> points = store.trend("fps_avg", {"com.a", std::nullopt});
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].build, "1");
    EXPECT_EQ(points[0].value, 72);
    EXPECT_EQ(points[1].value, std::nullopt);
    EXPECT_EQ(points[2].value, 60);
    const std::vector<TrendPoint> stretch = store.trend("fps_avg", {"com.a", std::nullopt}, "boss fight");
    ASSERT_EQ(stretch.size(), 3u);
    // Stretch values are fps - 2: 72 gives 70, 60 gives 58, and the session with no stretch gives
    // nothing.
    EXPECT_EQ(stretch[0].value, 70);
    EXPECT_EQ(stretch[1].value, std::nullopt);
    EXPECT_EQ(stretch[2].value, 58);
}

// Names are values, never SQL: each comes back exactly and finds only itself.
TEST_P(HistoryStoreTest, HostileNamesRoundTripAndNeverChangeAQuery)
{
    // Quotes and comment markers, the LIKE wildcards % and _, a backslash, multi-byte UTF-8,
    // control characters, a 2000-character string and the placeholder forms ?, $1 and :name. Each
    // must be stored and matched literally.
    const std::vector<std::string> names = {
        "x'); DROP TABLE sessions; --", "\" OR 1=1 --", "%", "_", "a\\b", "名前 🎮 ゲーム", "line\nbreak\ttab",
        std::string(2000, 'n'), "?", "$1", ":name"};
    HistoryStore store(location_);
    for (const std::string& name : names) {
        HistoryEntry entry = session(name, name, 100);
        entry.device = name;
        entry.stretches = {{name, {{"fps_avg", 1}}}};
        entry.id = store.add(entry);
        const auto shown = store.show(entry.id);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->app, name);
        EXPECT_EQ(shown->build, name);
        EXPECT_EQ(shown->device, name);
        EXPECT_EQ(shown->stretches.begin()->first, name);
        // Every name is distinct, so a filter on app and device must find exactly this session.
        // Under a wildcard match, "%" would find them all.
        EXPECT_EQ(store.list({name, name}).size(), 1u) << name;
        EXPECT_EQ(store.trend("fps_avg", {name, std::nullopt}, name).at(0).value, 1);
    }
    // No name removed or replaced another session: one row per name.
    EXPECT_EQ(store.list({}).size(), names.size());
}

// A history made by the first schema is brought up to date when it opens,
// keeping what it held.
TEST_P(HistoryStoreTest, FirstSchemaIsMigratedKeepingItsSessions)
{
    // Lays down the first schema so the raw inserts below can use its tables directly.
    HistoryStore::create_at_version(location_, 1);
    {
        // Opens a separately named connection so it cannot clash with any default connection. The
        // enclosing block destroys db and query before removeDatabase, which Qt requires.
        QSqlDatabase db = QSqlDatabase::addDatabase(GetParam() == Engine::sqlite ? "QSQLITE" : "QPSQL", "v1");
        if (GetParam() == Engine::sqlite) {
            db.setDatabaseName(QString::fromStdString(location_.path));
        } else {
            db.setHostName(QString::fromStdString(location_.host));
            db.setUserName(QString::fromStdString(location_.user));
            db.setDatabaseName(QString::fromStdString(location_.database));
        }
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // This is the first row in a new table, so the inserts below refer to it as session 1, and
        // show(1) reads it back after the migration.
        ASSERT_TRUE(query.exec("INSERT INTO sessions (app, build, device, serial, start_time, duration, samples, "
                               "log_path, report_path, screens_path) VALUES ('com.old', '7', 'Zarvo One', 'S', 10, 5, "
                               "6, '/l.csv', '', '')"));
        ASSERT_TRUE(query.exec("INSERT INTO session_values (session_id, key, value) VALUES (1, 'fps_avg', 71.5)"));
        ASSERT_TRUE(query.exec("INSERT INTO session_incidents (session_id, kind, count) VALUES (1, 'low_fps', 4)"));
        db.close();
    }
    QSqlDatabase::removeDatabase("v1");
    HistoryStore store(location_);
    EXPECT_EQ(store.schema_version(), history_schema_version);
    const auto old = store.show(1);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->app, "com.old");
    EXPECT_EQ(old->summary, (KeyValues{{"fps_avg", 71.5}}));
    // The first schema stored no cause, so the migrated incident comes back with an empty cause.
    EXPECT_EQ(old->incidents, (std::vector<IncidentCount>{{"low_fps", "", 4}}));
    EXPECT_TRUE(old->stretches.empty());
    // And it takes new sessions with everything the new schema holds.
    const auto added = store.add(session("com.new", "8", 20));
    // After migration the stretch tables exist, so a new session keeps its one stretch.
    EXPECT_EQ(store.show(added)->stretches.size(), 1u);
}

TEST_P(HistoryStoreTest, HistoryOfANewerSchemaIsRefused)
{
    { HistoryStore store(location_); }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(GetParam() == Engine::sqlite ? "QSQLITE" : "QPSQL", "newer");
        db.setDatabaseName(QString::fromStdString(GetParam() == Engine::sqlite ? location_.path : location_.database));
        db.setHostName(QString::fromStdString(location_.host));
        db.setUserName(QString::fromStdString(location_.user));
        ASSERT_TRUE(db.open());
        // Sets a stored version above history_schema_version. Opening must then throw a
        // HistoryError that names schema 99.
        QSqlQuery(db).exec("UPDATE zarvo_history_schema SET version = 99");
        db.close();
    }
    QSqlDatabase::removeDatabase("newer");
    try {
        HistoryStore store(location_);
        FAIL() << "opened";
    } catch (const HistoryError& error) {
        EXPECT_NE(std::string(error.what()).find("newer zarvo-perf (schema 99"), std::string::npos) << error.what();
    }
}

// Run alone by KilledWriterLeavesNothingHalfWritten, in a process of its own:
// adds a session and dies before the commit.
TEST(HistoryHelper, DISABLED_AddAndDie)
{
    // This helper runs only in the child started by KilledWriterLeavesNothingHalfWritten, which
    // passes the location in this variable.
    const char* url = std::getenv("ZARVO_TEST_HISTORY_URL");
    ASSERT_NE(url, nullptr);
    HistoryStore store(parse_history_url(url));
    // add calls this function before committing. SIGKILL cannot be caught, so the process ends at
    // once, without cleanup, and the parent sees a CrashExit.
    store.add(session("com.killed", "1", 100), [] { std::raise(SIGKILL); });
}

// Turns a location back into a URL that the child processes parse with parse_history_url.
std::string url_of(const HistoryLocation& location)
{
    return location.engine == Engine::sqlite ? "sqlite://" + location.path
                                             : server().url_for(location.user, location.database);
}

TEST_P(HistoryStoreTest, KilledWriterLeavesNothingHalfWritten)
{
    { HistoryStore(location_).add(session("com.before", "1", 50)); }
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZARVO_TEST_HISTORY_URL", QString::fromStdString(url_of(location_)));
    helper.setProcessEnvironment(environment);
    // Runs this same test binary, but only the disabled helper; the flag lets a DISABLED_ test run
    // at all.
    helper.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_also_run_disabled_tests", "--gtest_filter=HistoryHelper.DISABLED_AddAndDie"});
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit) << helper.readAll().toStdString();
    HistoryStore store(location_);
    const auto entries = store.list({});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().app, "com.before");
    // Nothing of the killed session shows through trend either.
    EXPECT_TRUE(store.trend("fps_avg", {"com.killed", std::nullopt}).empty());
    // The history takes the next writer as if nothing had happened.
    store.add(session("com.after", "1", 60));
    EXPECT_EQ(store.list({}).size(), 2u);
}

TEST_P(HistoryStoreTest, TwoWritersAtOnceBothLand)
{
    // Must equal the 15 adds of DISABLED_AddMany.
    constexpr int each = 15;
    const std::string url = url_of(location_);
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int w = 0; w < 2; ++w) {
        auto writer = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ZARVO_TEST_HISTORY_URL", QString::fromStdString(url));
        // The writer index becomes the app name, com.writer0 or com.writer1, so each writer's
        // sessions can be counted apart.
        environment.insert("ZARVO_TEST_WRITER", QString::number(w));
        writer->setProcessEnvironment(environment);
        writers.push_back(std::move(writer));
    }
    // Both open a fresh history at once, so the schema's creation races too.
    for (auto& writer : writers)
        writer->start(QCoreApplication::applicationFilePath(),
                      {"--gtest_also_run_disabled_tests", "--gtest_filter=HistoryHelper.DISABLED_AddMany"});
    for (auto& writer : writers) {
        ASSERT_TRUE(writer->waitForFinished(120000));
        // Exit code 0 means the helper's test passed, so none of its adds failed.
        EXPECT_EQ(writer->exitCode(), 0) << writer->readAll().toStdString();
    }
    HistoryStore store(location_);
    // All 15 sessions of each writer are present: none lost to the concurrent writer.
    EXPECT_EQ(store.list({"com.writer0", std::nullopt}).size(), static_cast<std::size_t>(each));
    EXPECT_EQ(store.list({"com.writer1", std::nullopt}).size(), static_cast<std::size_t>(each));
}

TEST(HistoryHelper, DISABLED_AddMany)
{
    const char* url = std::getenv("ZARVO_TEST_HISTORY_URL");
    const char* writer = std::getenv("ZARVO_TEST_WRITER");
    ASSERT_TRUE(url && writer);
    HistoryStore store(parse_history_url(url));
    // Starts run from 0 to 14, one per build number.
    for (int i = 0; i < 15; ++i)
        store.add(session(std::string("com.writer") + writer, std::to_string(i), i));
}

// Runs every HistoryStoreTest case once per engine, with SQLite and PostgreSQL as the name
// suffixes.
INSTANTIATE_TEST_SUITE_P(Engines, HistoryStoreTest, testing::Values(Engine::sqlite, Engine::postgresql),
                         [](const testing::TestParamInfo<Engine>& info) {
                             return info.param == Engine::sqlite ? "SQLite" : "PostgreSQL";
                         });

// A server that goes away: a clear error that names it, never a hang.
TEST(HistoryServer, GoneServerIsAClearError)
{
    // Its own server, because this case stops it; stopping the shared one would break the cases
    // that follow.
    test::PostgresServer own;
    ASSERT_TRUE(own.available()) << own.problem();
    const HistoryLocation location = parse_history_url(own.new_database_url());
    HistoryStore store(location);
    store.add(session("com.a", "1", 1));
    // After the stop, the already open store must throw. The message must name the location as
    // shown_location prints it.
    own.stop();
    try {
        store.add(session("com.a", "2", 2));
        FAIL() << "added to a stopped server";
    } catch (const HistoryError& error) {
        EXPECT_NE(std::string(error.what()).find(shown_location(location)), std::string::npos) << error.what();
    }
    try {
        HistoryStore again(location);
        FAIL() << "opened a stopped server";
    } catch (const HistoryError& error) {
        EXPECT_NE(std::string(error.what()).find("cannot open the history"), std::string::npos) << error.what();
    }
    // After a restart, the session added before the stop is still there, and nothing from the
    // failed add.
    own.start();
    HistoryStore back(location);
    EXPECT_EQ(back.list({}).size(), 1u);
}

// The password comes from the client library's own sources, and a wrong one
// is never repeated in the error.
TEST(HistoryServer, PasswordComesFromTheEnvironmentAndIsNeverShown)
{
    ASSERT_TRUE(server().available()) << server().problem();
    // The role and its database are created on the shared server just for this case.
    ASSERT_TRUE(server().run_sql("CREATE ROLE team LOGIN PASSWORD 'Secret-4711'"));
    ASSERT_TRUE(server().run_sql("CREATE DATABASE team_history OWNER team"));
    const HistoryLocation location = parse_history_url(server().url_for("team", "team_history"));
    // libpq reads PGPASSWORD when it connects, so no password appears in the URL.
    test::set_env("PGPASSWORD", "Wrong-0815");
    try {
        HistoryStore store(location);
        FAIL() << "opened with a wrong password";
    } catch (const HistoryError& error) {
        EXPECT_EQ(std::string(error.what()).find("Wrong-0815"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("password"), std::string::npos) << error.what();
    }
    test::set_env("PGPASSWORD", "Secret-4711");
    HistoryStore store(location);
    EXPECT_GT(store.add(session("com.team", "1", 1)), 0);
    // Unsets the variable so later cases do not inherit the password.
    test::set_env("PGPASSWORD", std::nullopt);
}

}  // namespace
}  // namespace zarvo
