// Runs of samples where a session went wrong.

#include "Data/session_incidents.h"
#include "support/named_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zarvo {

// Lets gtest print an incident in a failure message; the names are indexed by the kind's value, so
// they must stay in IncidentKind's order.
void PrintTo(const Incident& i, std::ostream* out)
{
    static const char* const kinds[] = {"low_fps", "invalid_frames", "cpu_temperature", "gpu_temperature"};
    *out << kinds[static_cast<int>(i.kind)] << " from " << i.first << " for " << i.length << ", worst "
         << i.worst_value << " at " << i.worst;
}

namespace {

using test::PrintTo;  // rows print as their names

using enum IncidentKind;

// Quiet NaN compares false with everything, so a NaN temperature or threshold can never meet a
// limit.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One sample by the fields incidents look at; the defaults are a good sample.
struct Row {
    // fps equal to rate is a full frame rate, and 40 degrees stays under the default temperature
    // threshold, which the cases below show is 50.
    std::int64_t fps = 72;
    std::int64_t rate = 72;
    std::int64_t invalid = 0;
    double cpu = 40.0;
    double gpu = 40.0;
};

// Builds one ZarvoData per row with only these fields set, each temperature wrapped as a real
// reading.
std::vector<ZarvoData> samples_of(const std::vector<Row>& rows)
{
    std::vector<ZarvoData> samples;
    for (const Row& r : rows) {
        samples.push_back({.fps = r.fps,
                           .display_refresh_rate = r.rate,
                           .invalid_frame = r.invalid,
                           .cpu_temperature = Temperature::real(r.cpu),
                           .gpu_temperature = Temperature::real(r.gpu),
                           .sdk_version = "1.2.0"});
    }
    return samples;
}

// thresholds left unset take their defaults; incidents lists them in the order find_incidents must
// return them.
struct IncidentCase {
    const char* name;
    std::vector<Row> rows;
    IncidentThresholds thresholds{};
    std::vector<Incident> incidents;
};

class Incidents : public testing::TestWithParam<IncidentCase> {};

TEST_P(Incidents, AreTheRunsWorkedByHand)
{
    const IncidentCase& c = GetParam();
    EXPECT_EQ(find_incidents(samples_of(c.rows), c.thresholds), c.incidents);
}

// The default share is 0.9, so at 90 Hz the limit is 81: 80 is low while 81 is not. At 72 Hz the
// limit is 64.8, so 70 passes there but is low at 90 Hz, and 100 is low at 120 Hz (limit 108). The
// worst is the lowest FPS or the highest count or temperature, the first of equals. A temperature
// at the threshold counts. Incidents sort by first sample, then by kind in the order low_fps,
// invalid_frames, cpu, gpu.
INSTANTIATE_TEST_SUITE_P(
    Table, Incidents,
    testing::Values(
        IncidentCase{.name = "no_samples", .rows = {}, .incidents = {}},
        IncidentCase{.name = "good_samples", .rows = {{}, {}, {}}, .incidents = {}},
        IncidentCase{.name = "run_at_the_start_worst_is_the_first_of_equals",
                     .rows = {{.fps = 50}, {.fps = 50}, {}, {}},
                     .incidents = {
                       {.kind = low_fps, .first = 0, .length = 2, .worst = 0, .worst_value = 50}}},
        IncidentCase{.name = "run_at_the_end",
                     .rows = {{}, {}, {.fps = 60}, {.fps = 55}},
                     .incidents = {
                       {.kind = low_fps, .first = 2, .length = 2, .worst = 3, .worst_value = 55}}},
        IncidentCase{.name = "run_over_the_whole_log",
                     .rows = {{.invalid = 1}, {.invalid = 4}, {.invalid = 2}},
                     .incidents = {
                       {.kind = invalid_frames, .first = 0, .length = 3, .worst = 1, .worst_value = 4}}},
        IncidentCase{.name = "one_good_sample_separates_two_runs",
                     .rows = {{.invalid = 2}, {.invalid = 3}, {}, {.invalid = 1}},
                     .incidents = {
                       {.kind = invalid_frames, .first = 0, .length = 2, .worst = 1, .worst_value = 3},
                       {.kind = invalid_frames, .first = 3, .length = 1, .worst = 3, .worst_value = 1}}},
        IncidentCase{.name = "fps_at_the_share_is_not_low_one_below_is",
                     .rows = {{.fps = 81, .rate = 90}, {.fps = 80, .rate = 90}, {.fps = 81, .rate = 90}},
                     .incidents = {
                       {.kind = low_fps, .first = 1, .length = 1, .worst = 1, .worst_value = 80}}},
        IncidentCase{.name = "share_limit_is_judged_per_sample_rate",
                     .rows = {{.fps = 70, .rate = 72}, {.fps = 70, .rate = 90}, {.fps = 100, .rate = 120}},
                     .incidents = {
                       {.kind = low_fps, .first = 1, .length = 2, .worst = 1, .worst_value = 70}}},
        // 0.07 × 100 is 7.000000000000001 in double: a product taken as it is
        // would call exactly 7 FPS low.
        IncidentCase{.name = "share_times_rate_is_its_exact_decimal",
                     .rows = {{.fps = 7, .rate = 100}, {.fps = 6, .rate = 100}},
                     .thresholds = {.fps_share = 0.07},
                     .incidents = {
                       {.kind = low_fps, .first = 1, .length = 1, .worst = 1, .worst_value = 6}}},
        IncidentCase{.name = "refresh_rate_of_0_never_makes_fps_low",
                     .rows = {{.fps = 0, .rate = 0}, {.fps = 72, .rate = 0}},
                     .incidents = {}},
        IncidentCase{.name = "temperature_at_the_threshold_counts_just_below_does_not",
                     .rows = {{.cpu = 49.9}, {.cpu = 50.0}, {.cpu = 49.9}, {.gpu = 50.1}},
                     .incidents = {
                       {.kind = cpu_temperature, .first = 1, .length = 1, .worst = 1, .worst_value = 50.0},
                       {.kind = gpu_temperature, .first = 3, .length = 1, .worst = 3, .worst_value = 50.1}}},
        IncidentCase{.name = "thresholds_set_by_the_user",
                     .rows = {{.fps = 40, .cpu = 45.5}, {.fps = 35, .cpu = 45.4}},
                     .thresholds = {.fps_share = 0.5, .temperature = 45.5},
                     .incidents = {
                       {.kind = cpu_temperature, .first = 0, .length = 1, .worst = 0, .worst_value = 45.5},
                       {.kind = low_fps, .first = 1, .length = 1, .worst = 1, .worst_value = 35}}},
        IncidentCase{.name = "nan_temperature_ends_a_run",
                     .rows = {{.gpu = 55.0}, {.gpu = nan}, {.gpu = 56.0}},
                     .incidents = {
                       {.kind = gpu_temperature, .first = 0, .length = 1, .worst = 0, .worst_value = 55.0},
                       {.kind = gpu_temperature, .first = 2, .length = 1, .worst = 2, .worst_value = 56.0}}},
        IncidentCase{.name = "kinds_overlap_and_list_by_start_then_kind",
                     .rows = {{.gpu = 52.0},
                              {.fps = 60, .invalid = 3, .gpu = 53.0},
                              {.fps = 58, .invalid = 5, .cpu = 51.0},
                              {.cpu = 51.0}},
                     .incidents = {
                       {.kind = gpu_temperature, .first = 0, .length = 2, .worst = 1, .worst_value = 53.0},
                       {.kind = low_fps, .first = 1, .length = 2, .worst = 2, .worst_value = 58},
                       {.kind = invalid_frames, .first = 1, .length = 2, .worst = 2, .worst_value = 5},
                       {.kind = cpu_temperature, .first = 2, .length = 2, .worst = 2, .worst_value = 51.0}}}),
    test::row_name);

// Thresholds that cannot be met find nothing rather than everything.
TEST(IncidentThresholds, NotANumberFindsNoFpsOrTemperatureRun)
{
    // FPS 10 and 90 degrees on both sensors would meet any real threshold; with NaN thresholds
    // every comparison fails and nothing is found.
    const std::vector<ZarvoData> samples = samples_of({{.fps = 10, .cpu = 90.0, .gpu = 90.0}});
    EXPECT_EQ(find_incidents(samples, {.fps_share = nan, .temperature = nan}), std::vector<Incident>{});
}

// The limits every view draws are the ones the incidents apply: a sample at
// the limit is no incident, one just below it is.
struct LimitCase {
    // share and rate give the expected low_fps_limit; budget is the expected frame_budget, 1000 /
    // rate rounded to six decimals, or nullopt where the rate is 0 or NaN.
    const char* name;
    double share;
    double rate;
    double limit;
    std::optional<double> budget;
};

class Limits : public testing::TestWithParam<LimitCase> {};

TEST_P(Limits, AreTheIncidentsOwn)
{
    const LimitCase& row = GetParam();
    // A NaN limit never equals itself, so it is checked with isnan.
    if (std::isnan(row.limit)) {
        EXPECT_TRUE(std::isnan(low_fps_limit(row.share, row.rate)));
    } else {
        // Compared exactly: 0.07 × 100 and a third of 60 must come out as 7 and 20, not as a
        // double slightly off.
        EXPECT_EQ(low_fps_limit(row.share, row.rate), row.limit);
    }
    EXPECT_EQ(frame_budget(row.rate), row.budget);
    // Only a whole limit of at least 1 is checked on samples: an fps exactly at it is no incident
    // and one below it is. 64.8 cannot be hit by a whole fps, and NaN and 0 fail this test.
    if (row.limit >= 1 && row.limit == static_cast<double>(static_cast<std::int64_t>(row.limit))) {
        const auto at = static_cast<std::int64_t>(row.limit);
        const auto rate = static_cast<std::int64_t>(row.rate);
        // rate is truncated to an integer; each case that reaches here has a whole rate.
        const auto samples = samples_of({{.fps = at, .rate = rate}, {.fps = at - 1, .rate = rate}});
        EXPECT_EQ(find_incidents(samples, {.fps_share = row.share}),
                  (std::vector<Incident>{
                      {.kind = low_fps, .first = 1, .length = 1, .worst = 1, .worst_value = double(at - 1)}}));
    }
}

// 0.9 × 72 is 64.8, and 1000 / 72 is 13.888…, kept as 13.888889; 1000 / 60 gives 16.666667.
INSTANTIATE_TEST_SUITE_P(
    Cases, Limits,
    testing::Values(
        // 0.07 × 100 is 7.000000000000001 in double; 1000 / 90 has no end.
        LimitCase{"SevenPercentOfHundred", 0.07, 100, 7, 10},
        LimitCase{"NinetyPercentOfNinety", 0.9, 90, 81, 11.111111},
        LimitCase{"NinetyPercentOfSeventyTwo", 0.9, 72, 64.8, 13.888889},
        LimitCase{"ThirdOfSixty", 1.0 / 3.0, 60, 20, 16.666667},
        LimitCase{"NoRefreshRate", 0.9, 0, 0, std::nullopt},
        LimitCase{"RefreshRateNotANumber", 0.9, nan, nan, std::nullopt}),
    test::row_name);

}  // namespace
}  // namespace zarvo
