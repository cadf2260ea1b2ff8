// The statistics of a session over all its samples.

#include "Data/session_summary.h"
#include "support/named_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

// Quiet NaN and both infinities feed the temperature cases, which expect the maximum to skip them.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// The extreme whole numbers drive the duration-overflow case and ExtremeValuesGiveFiniteRows.
constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();

// Samples that differ only in one whole-number field.
std::vector<ZarvoData> column(std::int64_t ZarvoData::*field, std::vector<std::int64_t> values)
{
    // The samples are value-initialised, so every field but the chosen one keeps the same default
    // in each sample. The only_nan case relies on this: the untouched CPU temperature still gives
    // a maximum of 0.
    std::vector<ZarvoData> samples(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        samples[i].*field = values[i];
    return samples;
}

// Samples that differ only in one temperature, each read from a log.
std::vector<ZarvoData> temperatures(Temperature ZarvoData::*field, std::vector<double> values)
{
    std::vector<ZarvoData> samples(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        samples[i].*field = Temperature::real(values[i]);
    return samples;
}

// A sample a headset might write, every summarised field set.
const ZarvoData typical{.timeStamp = 1000,
                        .fps = 71,
                        .display_refresh_rate = 72,
                        .invalid_frame = 2,
                        .frameTime = 14,
                        .cpu_utilization = 35,
                        .gpu_utilization = 60,
                        .used_memory = 2900,
                        .available_memory = 1800,
                        .cpu_temperature = Temperature::real(41.5),
                        .gpu_temperature = Temperature::real(44.2),
                        .sdk_version = "1.2.0"};

// A value of nullopt means the row must have no value at all, not zero.
struct Expected {
    SummaryRow row;
    std::optional<double> value;
};

// Each case checks only the rows it lists, so rows that depend on untouched default fields go
// unchecked.
struct SummaryCase {
    const char* name;
    std::vector<ZarvoData> samples;
    std::vector<Expected> expected;  // the rows the case is about
};

class SummaryRows : public testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryRows, GiveTheValuesWorkedByHand)
{
    const SummaryCase& c = GetParam();
    // The comparison is optional against optional, so a row that has a value where nullopt is
    // expected fails too. The caption names the failing row.
    const SessionSummary summary = summarize_session(c.samples);
    for (const Expected& e : c.expected)
        EXPECT_EQ(summary[e.row], e.value) << summary_row_info(e.row).caption;
}

std::vector<Expected> every_row_of_typical()
{
    // With one sample, duration is 0 because the first and last stamp are the same. The invalid
    // share is 100 because that one sample has 2 invalid frames, and a share counts samples with
    // any. Every percentile and the 1% low fall on the single value.
    return {{SummaryRow::samples, 1},
            {SummaryRow::duration, 0},
            {SummaryRow::fps_average, 71},
            {SummaryRow::fps_minimum, 71},
            {SummaryRow::fps_one_percent_low, 71},
            {SummaryRow::frame_time_median, 14},
            {SummaryRow::frame_time_p95, 14},
            {SummaryRow::frame_time_p99, 14},
            {SummaryRow::invalid_frames_total, 2},
            {SummaryRow::invalid_frames_share, 100},
            {SummaryRow::cpu_utilization_average, 35},
            {SummaryRow::cpu_utilization_maximum, 35},
            {SummaryRow::gpu_utilization_average, 60},
            {SummaryRow::gpu_utilization_maximum, 60},
            {SummaryRow::cpu_temperature_maximum, 41.5},
            {SummaryRow::gpu_temperature_maximum, 44.2},
            {SummaryRow::used_memory_maximum, 2900},
            {SummaryRow::available_memory_minimum, 1800},
            {SummaryRow::display_refresh_rate, 72}};
}

// Seven copies of `typical`: the count and the total add up, every other
// row is the copies' common value.
std::vector<Expected> all_equal_rows()
{
    // Only the count and the invalid-frame total scale with the seven copies. The share stays 100
    // because every copy has invalid frames.
    std::vector<Expected> rows = every_row_of_typical();
    for (Expected& e : rows) {
        if (e.row == SummaryRow::samples)
            e.value = 7;
        if (e.row == SummaryRow::invalid_frames_total)
            e.value = 7 * static_cast<double>(typical.invalid_frame);
    }
    return rows;
}

// Both ends are included and the values run downwards, so the summary must order them itself. For
// example, (99, 1) gives 99 values, and a `from` below `to` gives none. In the 1% low cases,
// max(1, n/100) lowest values are averaged: 99 and 199 give one value (1), 200 gives (1+2)/2 =
// 1.5, and 350 gives (1+2+3)/3 = 2.
std::vector<std::int64_t> counting_down(std::int64_t from, std::int64_t to)
{
    std::vector<std::int64_t> values;
    for (std::int64_t v = from; v >= to; --v)
        values.push_back(v);
    return values;
}

// Duration is the last stamp minus the first, not max minus min: {100,130,101,160} gives 60. The
// extreme pair's int64_max − int64_min is 2^64−1, which is out of int64 range and becomes 2^64 as
// a double. FPS: 330/5 = 66. Nearest rank takes the ceil(p·n/100)-th smallest value; for n = 20,
// p99 is ceil(19.8) = 20. Invalid frames: 3 of 8 samples have some, giving 37.5. Refresh rate is
// the most frequent value: three zeros beat 72 and 90, and a 2–2 tie between 72 and 0 gives 72.
INSTANTIATE_TEST_SUITE_P(
    Table, SummaryRows,
    testing::Values(
        SummaryCase{.name = "one_sample_is_every_statistic_of_itself",
                    .samples = {typical},
                    .expected = every_row_of_typical()},
        SummaryCase{.name = "all_equal_samples_have_their_value_in_every_row",
                    .samples = std::vector<ZarvoData>(7, typical),
                    .expected = all_equal_rows()},
        SummaryCase{.name = "duration_is_last_minus_first_stamp",
                    .samples = column(&ZarvoData::timeStamp, {100, 130, 101, 160}),
                    .expected = {{SummaryRow::duration, 60}}},
        SummaryCase{.name = "duration_of_stamps_that_run_back_is_negative",
                    .samples = column(&ZarvoData::timeStamp, {160, 100}),
                    .expected = {{SummaryRow::duration, -60}}},
        SummaryCase{.name = "duration_of_extreme_stamps_does_not_overflow",
                    .samples = column(&ZarvoData::timeStamp, {int64_min, int64_max}),
                    .expected = {{SummaryRow::duration, 0x1p64}}},
        SummaryCase{.name = "fps_average_minimum_and_one_percent_low",
                    .samples = column(&ZarvoData::fps, {72, 70, 71, 45, 72}),
                    .expected = {{SummaryRow::fps_average, 66},
                                 {SummaryRow::fps_minimum, 45},
                                 {SummaryRow::fps_one_percent_low, 45}}},
        // Below 200 samples the 1% low is the single lowest value.
        SummaryCase{.name = "one_percent_low_of_99_samples_is_the_lowest",
                    .samples = column(&ZarvoData::fps, counting_down(99, 1)),
                    .expected = {{SummaryRow::fps_one_percent_low, 1}}},
        SummaryCase{.name = "one_percent_low_of_199_samples_rounds_down_to_one_value",
                    .samples = column(&ZarvoData::fps, counting_down(199, 1)),
                    .expected = {{SummaryRow::fps_one_percent_low, 1}}},
        SummaryCase{.name = "one_percent_low_of_200_samples_averages_the_lowest_two",
                    .samples = column(&ZarvoData::fps, counting_down(200, 1)),
                    .expected = {{SummaryRow::fps_one_percent_low, 1.5}}},
        SummaryCase{.name = "one_percent_low_of_350_samples_averages_the_lowest_three",
                    .samples = column(&ZarvoData::fps, counting_down(350, 1)),
                    .expected = {{SummaryRow::fps_one_percent_low, 2}}},
        SummaryCase{.name = "frame_time_percentiles_are_nearest_rank",
                    .samples = column(&ZarvoData::frameTime, counting_down(20, 1)),
                    .expected = {{SummaryRow::frame_time_median, 10},
                                 {SummaryRow::frame_time_p95, 19},
                                 {SummaryRow::frame_time_p99, 20}}},
        SummaryCase{.name = "median_of_two_is_the_lower",
                    .samples = column(&ZarvoData::frameTime, {9, 5}),
                    .expected = {{SummaryRow::frame_time_median, 5},
                                 {SummaryRow::frame_time_p95, 9},
                                 {SummaryRow::frame_time_p99, 9}}},
        SummaryCase{.name = "percentiles_of_100_samples",
                    .samples = column(&ZarvoData::frameTime, counting_down(100, 1)),
                    .expected = {{SummaryRow::frame_time_median, 50},
                                 {SummaryRow::frame_time_p95, 95},
                                 {SummaryRow::frame_time_p99, 99}}},
        SummaryCase{.name = "invalid_frames_total_and_share_of_samples_with_any",
                    .samples = column(&ZarvoData::invalid_frame, {0, 2, 0, 3, 0, 0, 0, 1}),
                    .expected = {{SummaryRow::invalid_frames_total, 6},
                                 {SummaryRow::invalid_frames_share, 37.5}}},
        SummaryCase{.name = "utilisation_average_and_maximum",
                    .samples = column(&ZarvoData::cpu_utilization, {30, 45, 36}),
                    .expected = {{SummaryRow::cpu_utilization_average, 37},
                                 {SummaryRow::cpu_utilization_maximum, 45}}},
        SummaryCase{.name = "used_memory_maximum",
                    .samples = column(&ZarvoData::used_memory, {2900, 3100, 3050}),
                    .expected = {{SummaryRow::used_memory_maximum, 3100}}},
        SummaryCase{.name = "available_memory_minimum",
                    .samples = column(&ZarvoData::available_memory, {1800, 1650, 1700}),
                    .expected = {{SummaryRow::available_memory_minimum, 1650}}},
        SummaryCase{.name = "refresh_rate_of_0_counts_like_any_value",
                    .samples = column(&ZarvoData::display_refresh_rate, {0, 72, 0, 90, 0}),
                    .expected = {{SummaryRow::display_refresh_rate, 0}}},
        SummaryCase{.name = "refresh_rate_tie_goes_to_the_higher",
                    .samples = column(&ZarvoData::display_refresh_rate, {72, 0, 0, 72}),
                    .expected = {{SummaryRow::display_refresh_rate, 72}}},
        SummaryCase{.name = "refresh_rate_most_frequent_across_runs",
                    .samples = column(&ZarvoData::display_refresh_rate, {90, 72, 72, 90, 120, 90}),
                    .expected = {{SummaryRow::display_refresh_rate, 90}}},
        SummaryCase{.name = "temperature_maximum_leaves_out_nan_and_infinities",
                    .samples = temperatures(&ZarvoData::cpu_temperature, {nan, 41.0, inf, 40.5, -inf}),
                    .expected = {{SummaryRow::cpu_temperature_maximum, 41.0}}},
        SummaryCase{.name = "only_nan_temperatures_have_no_maximum",
                    .samples = temperatures(&ZarvoData::gpu_temperature, {nan, nan}),
                    .expected = {{SummaryRow::gpu_temperature_maximum, std::nullopt},
                                 {SummaryRow::cpu_temperature_maximum, 0}}},
        SummaryCase{.name = "negative_temperatures_are_temperatures",
                    .samples = temperatures(&ZarvoData::cpu_temperature, {-5.5, -2.0}),
                    .expected = {{SummaryRow::cpu_temperature_maximum, -2.0}}}),
    test::row_name);

TEST(SessionSummary, WithNoSamplesOnlyTheCountHasAValue)
{
    // An empty log gives a count of 0.0 and leaves every other row empty, even those that would be
    // sums, such as duration and the invalid-frame total.
    const SessionSummary summary = summarize_session({});
    for (SummaryRow row : summary_rows) {
        if (row == SummaryRow::samples) {
            EXPECT_EQ(summary[row], 0.0);
        } else {
            EXPECT_EQ(summary[row], std::nullopt) << summary_row_info(row).caption;
        }
    }
}

TEST(SessionSummary, ExtremeValuesGiveFiniteRows)
{
    std::vector<ZarvoData> samples(5);  // enough for the warm rows
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Even indices get int64_max and odd ones int64_min, so three maxima and two minima. Sums,
        // averages and differences of these overflow int64.
        const std::int64_t extreme = i % 2 == 0 ? int64_max : int64_min;
        ZarvoData& s = samples[i];
        // The chained assignments give every whole-number field the same extreme.
        s.timeStamp = s.fps = s.display_refresh_rate = s.invalid_frame = s.frameTime = extreme;
        s.cpu_utilization = s.gpu_utilization = s.used_memory = s.available_memory = extreme;
    }
    const SessionSummary summary = summarize_session(samples);
    for (SummaryRow row : summary_rows) {
        // The temperatures are skipped because this test never sets them.
        if (row == SummaryRow::cpu_temperature_maximum || row == SummaryRow::gpu_temperature_maximum)
            continue;
        // ASSERT rather than EXPECT, so the dereference on the next line never reads an empty
        // optional.
        ASSERT_TRUE(summary[row]) << summary_row_info(row).caption;
        EXPECT_TRUE(std::isfinite(*summary[row])) << summary_row_info(row).caption;
    }
}

// The selections against a full sort of the same values, over logs of every
// size class: below and around 100 samples, and large ones with many ties.
TEST(SessionSummary, SelectionAgreesWithASortedCopy)
{
    // A fixed seed keeps every run's samples the same, so a failure can be repeated.
    std::mt19937 random(7);
    // The sizes sit on both sides of the 100 and 200 boundaries, where the nearest rank and the 1%
    // low count change.
    for (std::size_t n : {1u, 2u, 3u, 99u, 100u, 101u, 199u, 200u, 201u, 1000u, 12345u}) {
        SCOPED_TRACE(n);
        std::vector<ZarvoData> samples(n);
        std::vector<std::int64_t> fps;
        std::vector<std::int64_t> frame_times;
        for (ZarvoData& s : samples) {
            // Narrow ranges over thousands of samples give many equal values, so the check covers
            // how ties are selected.
            s.fps = std::uniform_int_distribution<std::int64_t>(20, 90)(random);
            s.frameTime = std::uniform_int_distribution<std::int64_t>(8, 60)(random);
            fps.push_back(s.fps);
            frame_times.push_back(s.frameTime);
        }
        std::sort(fps.begin(), fps.end());
        std::sort(frame_times.begin(), frame_times.end());
        // Nearest rank is ceil(p·n/100), clamped to at least 1, then turned from 1-based into an
        // index. For example, n = 1 at p50 gives ceil(0.5) = 1, which is index 0. With n = 201 at
        // p95, ceil(190.95) = 191, which is index 190.
        const auto at_rank = [&](double percent) {
            const auto rank = static_cast<std::size_t>(std::ceil(percent * static_cast<double>(n) / 100));
            return static_cast<double>(frame_times[std::max<std::size_t>(rank, 1) - 1]);
        };
        // For example, 12345 samples give 123 lowest values and 99 give 1.
        const std::size_t lowest = std::max<std::size_t>(1, n / 100);
        double lowest_sum = 0;
        for (std::size_t i = 0; i < lowest; ++i)
            lowest_sum += static_cast<double>(fps[i]);

        const SessionSummary summary = summarize_session(samples);
        EXPECT_EQ(summary[SummaryRow::frame_time_median], at_rank(50));
        EXPECT_EQ(summary[SummaryRow::frame_time_p95], at_rank(95));
        EXPECT_EQ(summary[SummaryRow::frame_time_p99], at_rank(99));
        EXPECT_EQ(summary[SummaryRow::fps_minimum], static_cast<double>(fps.front()));
        // The average is compared within a few units in the last place, since the summary may add
        // the values in a different order.
        EXPECT_DOUBLE_EQ(*summary[SummaryRow::fps_one_percent_low], lowest_sum / static_cast<double>(lowest));
    }
}

struct ShownCase {
    const char* name;
    SummaryRow row;
    double value;
    double shown;
};

class ShownValues : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownValues, RoundToTheRowsDecimals)
{
    const ShownCase& c = GetParam();
    // shown_value rounds a row's value to that row's number of decimals: one decimal for the FPS
    // average, and none for used memory.
    const double shown = shown_value(c.row, c.value);
    EXPECT_EQ(shown, c.shown);
    // A negative zero compares equal to 0, so the check above cannot catch −0.01 rounding to −0.0;
    // signbit is needed for that.
    EXPECT_FALSE(std::signbit(shown) && shown == 0) << "negative zero";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShownValues,
    testing::Values(ShownCase{.name = "one_decimal",
                              .row = SummaryRow::fps_average, .value = 71.96, .shown = 72.0},
                    ShownCase{.name = "half_goes_away_from_zero",
                              .row = SummaryRow::fps_average, .value = 0.25, .shown = 0.3},
                    ShownCase{.name = "whole_row",
                              .row = SummaryRow::used_memory_maximum, .value = 2.5, .shown = 3},
                    ShownCase{.name = "small_negative_is_plain_zero",
                              .row = SummaryRow::fps_average, .value = -0.01, .shown = 0},
                    ShownCase{.name = "huge_value_stays",
                              .row = SummaryRow::duration, .value = 0x1p64, .shown = 0x1p64}),
    test::row_name);

}  // namespace
}  // namespace zarvo
