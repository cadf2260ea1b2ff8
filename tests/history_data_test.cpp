// The history's rules that need no database: where it lives, and when a
// session is worse than the builds before it.

#include "Data/history_baseline.h"
#include "Data/history_entry.h"
#include "Data/history_url.h"
#include "Data/session_clock.h"
#include "support/named_rows.h"
#include "support/session_logs.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

using test::PrintTo;
using Engine = HistoryLocation::Engine;

// A URL and the location parse_history_url must give for it.
struct UrlRow {
    const char* name;
    const char* url;
    HistoryLocation expected;
};

// A sqlite location is a default HistoryLocation with only its path set. The rows therefore rely
// on a sqlite URL parsing to the default engine.
HistoryLocation sqlite(const char* path)
{
    HistoryLocation location;
    location.path = path;
    return location;
}

// Sets every postgresql field explicitly, so each row shows what each part of the URL became.
// Options are kept in their URL order.
HistoryLocation postgresql(const char* user, const char* host, std::optional<int> port, const char* database,
                           std::vector<std::pair<std::string, std::string>> options = {})
{
    HistoryLocation location;
    location.engine = Engine::postgresql;
    location.user = user;
    location.host = host;
    location.port = port;
    location.database = database;
    location.options = std::move(options);
    return location;
}

class HistoryUrl : public testing::TestWithParam<UrlRow> {};

TEST_P(HistoryUrl, Parses)
{
    EXPECT_EQ(parse_history_url(GetParam().url), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryUrl,
    testing::Values(
        UrlRow{"SqliteFile", "sqlite:///home/me/history.sqlite", sqlite("/home/me/history.sqlite")},
        UrlRow{"SqliteWindowsDrive", "sqlite:///C:/Users/me/h.sqlite", sqlite("C:/Users/me/h.sqlite")},
        UrlRow{"SqliteEscapedSpace", "sqlite:///home/me/my%20history.sqlite", sqlite("/home/me/my history.sqlite")},
        UrlRow{"Postgres", "postgresql://ci@db.studio.lan:5433/perf", postgresql("ci", "db.studio.lan", 5433, "perf")},
        UrlRow{"PostgresShortScheme", "postgres://ci@db/perf", postgresql("ci", "db", std::nullopt, "perf")},
        UrlRow{"PostgresDefaults", "postgresql://", postgresql("", "", std::nullopt, "")},
        UrlRow{"PostgresIpv6", "postgresql://ci@[2001:db8::5]:5432/perf", postgresql("ci", "2001:db8::5", 5432, "perf")},
        UrlRow{"PostgresSocketFolder", "postgresql://ci@/perf?host=/run/postgresql",
               postgresql("ci", "/run/postgresql", std::nullopt, "perf")},
        UrlRow{"PostgresEscapedUser", "postgresql://ci%40studio@db/perf", postgresql("ci@studio", "db", std::nullopt, "perf")},
        UrlRow{"PostgresOptions", "postgresql://ci@db/perf?sslmode=require&connect_timeout=3",
               postgresql("ci", "db", std::nullopt, "perf", {{"sslmode", "require"}, {"connect_timeout", "3"}})}),
    test::row_name);

// said: a piece the refusal message must contain.
struct BadUrlRow {
    const char* name;
    const char* url;
    const char* said;  // a part of the message
};

class BadHistoryUrl : public testing::TestWithParam<BadUrlRow> {};

// Each refusal must name its reason, yet never echo hunter2, the password in two of the rows.
TEST_P(BadHistoryUrl, IsRefusedWithoutRepeatingASecret)
{
    try {
        parse_history_url(GetParam().url);
        FAIL() << "parsed";
    } catch (const HistoryUrlError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(GetParam().said), std::string::npos) << message;
        EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
    }
}

// 65536 is one above the largest TCP port and gets the same words as a port that is not a number.
// An option whose decoded value holds a ; is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadHistoryUrl,
    testing::Values(BadUrlRow{"UnknownScheme", "mysql://db/perf", "starts with sqlite:/// or postgresql://"},
                    BadUrlRow{"SqliteRelative", "sqlite://history.sqlite", "whole path"},
                    BadUrlRow{"SqliteNoFile", "sqlite:///", "whole path"},
                    BadUrlRow{"PasswordInUserInfo", "postgresql://ci:hunter2@db/perf", "~/.pgpass"},
                    BadUrlRow{"PasswordOption", "postgresql://ci@db/perf?password=hunter2", "PGPASSWORD"},
                    BadUrlRow{"PortNotANumber", "postgresql://db:http/perf", "port must be a number"},
                    BadUrlRow{"PortTooLarge", "postgresql://db:65536/perf", "port must be a number"},
                    BadUrlRow{"PortMissing", "postgresql://db:/perf", "port must be a number"},
                    BadUrlRow{"BadEscape", "postgresql://db/perf%2", "two hex digits"},
                    BadUrlRow{"NulByte", "postgresql://db/perf%00", "NUL"},
                    BadUrlRow{"OptionWithoutValue", "postgresql://db/perf?sslmode", "no =value"},
                    BadUrlRow{"OptionNotAKeyword", "postgresql://db/perf?ssl%20mode=x", "not a connection keyword"},
                    BadUrlRow{"OptionStartsAnother", "postgresql://db/perf?sslmode=x%3Bhost%3Devil", "holds a ;"},
                    BadUrlRow{"UnclosedBracket", "postgresql://[::1/perf", "without closing"}),
    test::row_name);

// The shown form keeps user, host, port and database but drops other options, so sslmode goes
// while host stays. A sqlite location shows as its plain path.
TEST(HistoryUrlShown, NeverHoldsMoreThanWhereItIs)
{
    EXPECT_EQ(shown_location(parse_history_url("postgresql://ci@[::1]:5433/perf?sslmode=require")),
              "postgresql://ci@[::1]:5433/perf");
    EXPECT_EQ(shown_location(parse_history_url("postgresql://ci@/perf?host=/run/pg")), "postgresql://ci@/perf?host=/run/pg");
    EXPECT_EQ(shown_location(parse_history_url("sqlite:///h/x.sqlite")), "/h/x.sqlite");
}

// values: one per build in order, empty where a build has none. count: how many builds before a
// value form its baseline. flagged: the expected answer for each value.
struct RegressionRow {
    const char* name;
    std::vector<std::optional<double>> values;
    int count;
    Better better;
    std::vector<bool> flagged;
};

class Regressions : public testing::TestWithParam<RegressionRow> {};

// Each value is judged against up to count earlier values that are present; better says which
// direction counts as worse.
TEST_P(Regressions, AreWorseThanTheBuildsBeforeByMoreThanTheirSpread)
{
    const RegressionRow& row = GetParam();
    EXPECT_EQ(regressions_in(row.values, row.count, row.better, 1), row.flagged);
}

// FrameTimeGrew: 14.0, 14.2 and 13.8 have median 14.0 and spread 0.4, and 16.0 is 2.0 worse.
// SameFigure: before 71.5 the three 72s have no spread, so the margin is 0.72 and being 0.5 worse
// stays inside it. 71.0 is 1.0 worse, beyond both 0.72 and the 0.5 range of the four values before
// it. TooFewBuildsBefore: with only two values before it, 50 is not flagged.
INSTANTIATE_TEST_SUITE_P(
    Cases, Regressions,
    testing::Values(
        // Three builds at 72 ± 0.5: 70 is worse by 2 > 1 (the spread), 71.6 only by 0.4.
        RegressionRow{"DropBeyondTheSpread", {72.0, 71.5, 72.5, 70.0}, 5, Better::higher, {false, false, false, true}},
        RegressionRow{"DropWithinTheSpread", {72.0, 71.5, 72.5, 71.6}, 5, Better::higher, {false, false, false, false}},
        RegressionRow{"TooFewBuildsBefore", {72.0, 72.0, 50.0}, 5, Better::higher, {false, false, false}},
        // Lower is better: a frame time that grew.
        RegressionRow{"FrameTimeGrew", {14.0, 14.2, 13.8, 16.0}, 5, Better::lower, {false, false, false, true}},
        RegressionRow{"FrameTimeFell", {14.0, 14.2, 13.8, 11.0}, 5, Better::lower, {false, false, false, false}},
        // All equal: a hundredth of the median is the margin, not 0.
        RegressionRow{"SameFigureAndItsRounding", {72.0, 72.0, 72.0, 71.5, 71.0}, 5, Better::higher,
                      {false, false, false, false, true}},
        RegressionRow{"NoDirection", {72.0, 72.0, 72.0, 10.0}, 5, Better::neither, {false, false, false, false}},
        // Only the last `count` values before: an old slow build no longer widens the spread.
        RegressionRow{"OnlyTheLastBuilds", {40.0, 72.0, 72.0, 72.0, 70.0}, 3, Better::higher,
                      {false, false, false, false, true}},
        RegressionRow{"MissingValuesAreSkipped", {72.0, std::nullopt, 72.0, 72.0, 60.0}, 5, Better::higher,
                      {false, false, false, false, true}}),
    test::row_name);

// Sorted 1, 2, 3, 4, the middle pair is 2 and 3, and the median is the lower one, 2, not 2.5. An
// empty list gives no baseline at all.
TEST(Baseline, IsTheLowerMedianAndTheRange)
{
    const std::vector<double> values = {3, 1, 4, 2};
    const auto baseline = baseline_of(values);
    ASSERT_TRUE(baseline);
    EXPECT_EQ(baseline->median, 2);
    EXPECT_EQ(baseline->lowest, 1);
    EXPECT_EQ(baseline->highest, 4);
    EXPECT_EQ(baseline->sessions, 4);
    EXPECT_FALSE(baseline_of({}));
}

// fps_avg from 70, 72 and 71 gives 71. frame_time_p99 appears in only two sessions, 15 and 13,
// whose lower median is 13. A key no session holds stays empty.
TEST(Baseline, MedianSummaryTakesEachKeyFromTheSessionsThatHaveIt)
{
    const std::vector<KeyValues> sessions = {{{"fps_avg", 70}, {"frame_time_p99", 15}},
                                             {{"fps_avg", 72}},
                                             {{"fps_avg", 71}, {"frame_time_p99", 13}}};
    const SessionSummary summary = median_summary(sessions);
    EXPECT_EQ(summary[SummaryRow::fps_average], 71);
    EXPECT_EQ(summary[SummaryRow::frame_time_p99], 13);
    EXPECT_EQ(summary[SummaryRow::fps_minimum], std::nullopt);
}

// Ten samples with fps dips at 3 and 4 and at 7 and a hot CPU at 8 give three incidents. With
// causes[1] set to gpu_bound, the two dips are counted under different causes, and the temperature
// under an empty cause.
TEST(HistoryEntryOf, HoldsTheShownSummaryAndCountsIncidentsByKindAndCause)
{
    std::vector<ZarvoData> samples = test::steady_samples(10);
    // Stamped in milliseconds: the start is still in seconds.
    for (ZarvoData& sample : samples)
        sample.timeStamp *= 1000;
    samples[3].fps = 50;
    samples[4].fps = 50;
    samples[7].fps = 40;
    samples[8].cpu_temperature = Temperature::real(55);
    samples.back().sdk_version = "2.0.1";
    // clock_unit reads the stamps, so start and duration come out in seconds even though the
    // stamps are in milliseconds: start 1'700'000'000, and duration 9 for the ten samples.
    const auto unit = clock_unit(samples);
    const SessionSummary summary = summarize_session(samples, unit);
    const auto incidents = find_incidents(samples);
    std::vector<std::optional<CauseFinding>> causes = find_causes(samples, incidents);
    ASSERT_EQ(causes.size(), 3u);
    ASSERT_TRUE(causes[0] && causes[1]);
    causes[1]->cause = IncidentCause::gpu_bound;
    const HistoryEntry entry = history_entry_of(samples, summary, incidents, causes);
    EXPECT_EQ(entry.samples, 10);
    EXPECT_EQ(entry.start, 1'700'000'000);
    EXPECT_EQ(entry.duration, 9);
    EXPECT_EQ(entry.summary.at("fps_min"), 40);
    // The entry holds the average as shown_value renders it, not the raw summary figure.
    EXPECT_EQ(entry.summary.at("fps_avg"), shown_value(SummaryRow::fps_average, *summary[SummaryRow::fps_average]));
    EXPECT_EQ(entry.incidents, (std::vector<IncidentCount>{{"cpu_temperature", "", 1},
                                                           {"low_fps", "gpu_bound", 1},
                                                           {"low_fps", std::string(cause_key(causes[0]->cause)), 1}}));
    // The sdk_version set on the last sample comes back; no samples give an empty string.
    EXPECT_EQ(build_from_log(samples), "2.0.1");
    EXPECT_EQ(build_from_log({}), "");
}

}  // namespace
}  // namespace zarvo
