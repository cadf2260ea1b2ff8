// A team's history at scale: 100,000 sessions of one app on three headset
// models, on a SQLite file and on a PostgreSQL server started here. Measures
// a trend across all of them, one model's trend and a check's baseline.
//   build/bench/history_bench

#include "History/history_store.h"
#include "support/postgres_server.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

namespace zarvo {
namespace {

constexpr int sessions = 100'000;

// The rows come from the server itself: the fill is not what is measured.
void fill(const HistoryLocation& location)
{
    { HistoryStore store(location); }
    // SQLite opens the file at location.path; PostgreSQL uses the database name, host and user
    // parsed from the server's URL.
    const bool sqlite = location.engine == HistoryLocation::Engine::sqlite;
    QSqlDatabase db = QSqlDatabase::addDatabase(sqlite ? "QSQLITE" : "QPSQL", "fill");
    db.setDatabaseName(QString::fromStdString(sqlite ? location.path : location.database));
    db.setHostName(QString::fromStdString(location.host));
    db.setUserName(QString::fromStdString(location.user));
    if (!db.open())
        std::abort();
    // g(n) yields 1 to sessions: a recursive CTE on SQLite, generate_series on PostgreSQL. It is
    // prefixed to the INSERT so the server makes the rows itself.
    const std::string numbers = sqlite ? "WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < " +
                                             std::to_string(sessions) + ") "
                                       : "WITH g(n) AS (SELECT generate_series(1, " + std::to_string(sessions) + ")) ";
    std::string keys;
    // A UNION ALL of 19 one-row selects; the cross join below gives every session one value per
    // key, 1,900,000 rows in all.
    for (const char* key : {"fps_avg", "fps_min", "fps_1pct_low", "frame_time_p50", "frame_time_p95", "frame_time_p99",
                            "invalid_frames", "invalid_frames_pct", "cpu_util_avg", "cpu_util_max", "gpu_util_avg",
                            "gpu_util_max", "cpu_temp_max", "gpu_temp_max", "used_memory_max", "available_memory_min",
                            "refresh_rate", "samples", "duration_s"})
        keys += std::string(keys.empty() ? "" : " UNION ALL ") + "SELECT '" + key + "' AS key";
    QSqlQuery query(db);
    // Any failed statement prints the driver's error and aborts, so a history filled only in part
    // is never measured.
    const auto run = [&](const std::string& sql) {
        if (!query.exec(QString::fromStdString(sql))) {
            std::cerr << query.lastError().text().toStdString() << '\n';
            std::abort();
        }
    };
    // One transaction around all the inserts.
    run("BEGIN");
    // Devices rotate by n % 3 (n = 1 is Zarvo Two, n = 2 Zarvo Three, n = 3 Zarvo One), and start
    // times are one hour apart.
    run(numbers +
        "INSERT INTO sessions (app, build, device, serial, start_time, duration, samples, log_path, report_path,"
        " screens_path) SELECT 'com.zarvo.game', 'b' || n, CASE n % 3 WHEN 0 THEN 'Zarvo One' WHEN 1 THEN 'Zarvo Two'"
        " ELSE 'Zarvo Three' END, 'S', 1700000000 + n * 3600, 600, 600, '', '', '' FROM g");
    run("INSERT INTO session_values (session_id, key, value) SELECT s.id, k.key, 60 + s.id % 13 FROM sessions s CROSS"
        " JOIN (" + keys + ") k");
    run("INSERT INTO incident_counts (session_id, kind, cause, count) SELECT id, 'low_fps', 'gpu_bound', id % 5 FROM sessions");
    run("COMMIT");
    // Refreshes the planner's statistics on the freshly filled tables.
    run(sqlite ? "ANALYZE" : "VACUUM ANALYZE");
    db.close();
    // The handle is dropped before removeDatabase, since Qt warns while a copy of the connection
    // is still alive.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("fill");
}

struct Histories {
    std::filesystem::path folder;
    std::unique_ptr<test::PostgresServer> server;
    HistoryLocation sqlite;
    HistoryLocation postgresql;

    // SQLite is filled first, then the server is started; the run aborts if no PostgreSQL server
    // is available.
    Histories()
    {
        folder = test::make_temp_dir("zarvo-history-bench");
        sqlite.path = (folder / "history.sqlite").string();
        fill(sqlite);
        server = std::make_unique<test::PostgresServer>();
        if (!server->available()) {
            std::cerr << server->problem() << '\n';
            std::abort();
        }
        postgresql = parse_history_url(server->new_database_url());
        fill(postgresql);
    }
    ~Histories() { std::filesystem::remove_all(folder); }
};

Histories& histories()
{
    // Built on first use and shared by every benchmark and both engines, so the costly fill runs
    // once per process.
    static Histories shared;
    return shared;
}

const HistoryLocation& location_of(const benchmark::State& state)
{
    // range(0) == 0 selects SQLite; any other value selects PostgreSQL.
    return state.range(0) == 0 ? histories().sqlite : histories().postgresql;
}

void label(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "SQLite" : "PostgreSQL"); }

void BM_TrendOfEverySession(benchmark::State& state)
{
    HistoryStore store(location_of(state));
    std::size_t points = 0;
    for (auto _ : state)
        points = store.trend("fps_1pct_low", {"com.zarvo.game", std::nullopt}).size();
    // Only the points of the last iteration are checked; each of the 100,000 sessions must appear
    // once.
    if (points != sessions)
        state.SkipWithError("not every session");
    label(state);
}

void BM_TrendOfOneModel(benchmark::State& state)
{
    HistoryStore store(location_of(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.trend("frame_time_p99", {"com.zarvo.game", "Zarvo Two"}));
    label(state);
}

void BM_BaselineOfTheLastFive(benchmark::State& state)
{
    HistoryStore store(location_of(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.newest({"com.zarvo.game", "Zarvo One"}, 5, 1700000000.0 + 50'000 * 3600));
    label(state);
}

// Each benchmark runs twice: Arg 0 for SQLite and Arg 1 for PostgreSQL.
BENCHMARK(BM_TrendOfEverySession)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendOfOneModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineOfTheLastFive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo

int main(int argc, char** argv)
{
    // The application object exists before any connection is opened, as Qt's SQL drivers expect.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
