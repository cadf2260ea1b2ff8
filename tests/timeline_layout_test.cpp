// The Session timeline's arithmetic: the reduction to a low and a high value
// per pixel column, incident spans, the picks of a point and a range, and the
// visible range under zoom and pan.

#include "Graph/timeline_layout.h"
#include "support/named_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// "x:low..high", "x:v" when both are equal, "x:-" for a column with no value:
// short enough to write a table of, and NaN compares as text.
std::string entries(const std::vector<ColumnExtremes>& columns)
{
    std::ostringstream out;
    for (const ColumnExtremes& c : columns) {
        if (!out.str().empty())
            out << ' ';
        out << c.x << ':';
        if (std::isnan(c.low) || std::isnan(c.high))
            out << (std::isnan(c.low) && std::isnan(c.high) ? "-" : "half-nan");
        else if (c.low == c.high)
            out << c.low;
        else
            out << c.low << ".." << c.high;
    }
    return out.str();
}

struct ReductionCase {
    const char* name;
    std::vector<float> values;
    double lower;
    double upper;
    int columns;
    std::string expected;
};

class Reduction : public testing::TestWithParam<ReductionCase> {};

TEST_P(Reduction, GivesOneStrokePerColumn)
{
    const ReductionCase& c = GetParam();
    EXPECT_EQ(entries(column_extremes(c.values, one_a_second(c.values.size()), c.lower, c.upper, c.columns)),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Reduction,
    testing::Values(
        ReductionCase{.name = "no_samples", .values = {}, .lower = 0, .upper = 10, .columns = 5, .expected = ""},
        ReductionCase{.name = "no_columns", .values = {1, 2, 3}, .lower = 0, .upper = 2, .columns = 0,
                      .expected = ""},
        ReductionCase{.name = "empty_range", .values = {1, 2, 3}, .lower = 2, .upper = 2, .columns = 4,
                      .expected = ""},
        // Fewer samples than columns: every sample as it is.
        ReductionCase{.name = "fewer_samples_than_columns", .values = {5, 7, 6}, .lower = -0.5, .upper = 2.5,
                      .columns = 100, .expected = "0:5 1:7 2:6"},
        ReductionCase{.name = "as_many_samples_as_columns", .values = {5, 7, 6, 1}, .lower = 0, .upper = 3,
                      .columns = 4, .expected = "0:5 1:7 2:6 3:1"},
        // 0..9 in 5 columns of 2 seconds: samples on a boundary go right.
        ReductionCase{.name = "exact_boundaries", .values = {1, 9, 2, 8, 3, 7, 4, 6, 5, 0}, .lower = 0,
                      .upper = 10, .columns = 5, .expected = "0:1..9 2:2..8 4:3..7 6:4..6 8:0..5"},
        // The sample at the upper end joins the last column.
        ReductionCase{.name = "sample_at_the_upper_end", .values = {1, 2, 3, 4, 5}, .lower = 0, .upper = 4,
                      .columns = 2, .expected = "0:1..2 2:3..5"},
        // A view inside the log carries one sample on each side.
        ReductionCase{.name = "neighbours_outside_the_view", .values = {9, 1, 2, 3, 4, 5, 6, 0}, .lower = 0.5,
                      .upper = 6.5, .columns = 2, .expected = "0:9 1:1..3 4:4..6 7:0"},
        ReductionCase{.name = "view_past_the_last_sample", .values = {1, 2, 3}, .lower = 5, .upper = 9,
                      .columns = 4, .expected = "2:3"},
        ReductionCase{.name = "view_before_the_first_sample", .values = {1, 2, 3}, .lower = -9, .upper = -5,
                      .columns = 4, .expected = "0:1"},
        // Temperatures that are not numbers leave no point, and a column of
        // nothing else is a gap.
        ReductionCase{.name = "nan_is_no_value", .values = {40, nan, 42, nan, nan, nan}, .lower = 0, .upper = 6,
                      .columns = 3, .expected = "0:40 2:42 4:-"},
        ReductionCase{.name = "nan_sample_in_a_close_view", .values = {40, nan, 42}, .lower = 0, .upper = 2,
                      .columns = 10, .expected = "0:40 1:- 2:42"},
        ReductionCase{.name = "negative_values", .values = {-3, 4, -8, 2}, .lower = 0, .upper = 4, .columns = 1,
                      .expected = "0:-8..4"}),
    test::row_name);

TEST(Reduction, AMillionSamplesGiveAtMostOneStrokePerColumn)
{
    std::vector<float> values(1'000'000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i % 97);
    values[654'321] = 500;
    const auto columns = column_extremes(values, one_a_second(values.size()), -0.5, 999'999.5, 1000);
    ASSERT_EQ(columns.size(), 1000u);
    double highest = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        EXPECT_EQ(columns[c].low, 0) << c;
        highest = std::max(highest, columns[c].high);
        if (c > 0) {
            EXPECT_LT(columns[c - 1].x, columns[c].x);
        }
    }
    EXPECT_EQ(highest, 500);  // a one-sample spike survives the reduction
}

Incident run(IncidentKind kind, std::size_t first, std::size_t length);

// The clock of samples with these time stamps.
SessionClock clock_of(const std::vector<std::int64_t>& stamps)
{
    std::vector<ZarvoData> samples(stamps.size());
    for (std::size_t i = 0; i < stamps.size(); ++i)
        samples[i].timeStamp = stamps[i];
    return session_clock(samples);
}

// Two apps taking turns: three samples, 38 seconds of the other app, two more.
const std::vector<std::int64_t> paused = {100, 101, 102, 140, 141};

struct ClockReductionCase {
    const char* name;
    std::vector<std::int64_t> stamps;
    std::vector<float> values;
    double lower;
    double upper;
    int columns;
    std::string expected;
};

class ClockReduction : public testing::TestWithParam<ClockReductionCase> {};

TEST_P(ClockReduction, PlacesSamplesOnTheLogsClockAndBreaksAtPauses)
{
    const ClockReductionCase& c = GetParam();
    EXPECT_EQ(entries(column_extremes(c.values, clock_of(c.stamps), c.lower, c.upper, c.columns)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClockReduction,
    testing::Values(
        ClockReductionCase{.name = "milliseconds_at_their_seconds", .stamps = {5000, 5500, 6000},
                           .values = {1, 2, 3}, .lower = -1, .upper = 2, .columns = 100,
                           .expected = "0:1 0.5:2 1:3"},
        // The gap lies halfway through the pause, a point of no value.
        ClockReductionCase{.name = "pause_is_a_gap", .stamps = paused, .values = {5, 6, 7, 8, 9}, .lower = -0.5,
                           .upper = 41.5, .columns = 100, .expected = "0:5 1:6 2:7 21:- 40:8 41:9"},
        ClockReductionCase{.name = "pause_is_a_gap_between_columns",
                           .stamps = {0, 1, 2, 3, 4, 5, 100, 101, 102, 103, 104, 105},
                           .values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, .lower = 0, .upper = 110,
                           .columns = 5, .expected = "0:1..6 52.5:- 100:7..12"},
        // The gap also parts a neighbour outside the view from the view.
        ClockReductionCase{.name = "pause_before_the_view", .stamps = paused, .values = {5, 6, 7, 8, 9},
                           .lower = 30, .upper = 45, .columns = 100, .expected = "2:7 21:- 40:8 41:9"}),
    test::row_name);

TEST(ClockPicks, LandOnSampleIndicesAcrossAPause)
{
    const SessionClock clock = clock_of(paused);
    // A double-click in the pause lands on the nearer sample's index.
    EXPECT_EQ(nearest_sample(20, clock), 2u);
    EXPECT_EQ(nearest_sample(30, clock), 3u);
    EXPECT_EQ(nearest_sample(140.7, clock), 4u);
    // A range across the pause holds the samples on either side.
    EXPECT_EQ(samples_between(1.5, 40.5, clock), (SampleRange{2, 3}));
    EXPECT_EQ(samples_between(10, 30, clock), std::nullopt);
    // An incident over the pause spans it; each sample owns a median step.
    const Incident over = run(IncidentKind::low_fps, 2, 2);
    EXPECT_EQ(incident_span(over, clock), (TimeSpan{1.5, 40.5}));
    EXPECT_EQ(incident_at(std::vector<Incident>{over}, clock, std::vector<IncidentKind>{IncidentKind::low_fps}, 20,
                          0.1),
              0u);
    // The whole session spans the pause too, and the longer log wins.
    EXPECT_EQ(whole_range(clock, SessionClock{}), (TimeRange{-0.5, 41.5}));
    EXPECT_EQ(whole_range(clock, one_a_second(60)), (TimeRange{-0.5, 59.5}));
    EXPECT_EQ(whole_range(clock_of({0, 100, 200}), SessionClock{}), (TimeRange{-0.05, 9.95}));
}

TEST(TimelineSeries, TakesTheChartedFieldsAndDropsNonFiniteTemperatures)
{
    std::vector<ZarvoData> samples(3);
    samples[0].fps = 72;
    samples[0].frameTime = 13;
    samples[0].cpu_temperature = Temperature::real(41.5);
    samples[1].gpu_temperature = Temperature::real(std::numeric_limits<double>::infinity());
    samples[2].cpu_temperature = Temperature::real(std::numeric_limits<double>::quiet_NaN());
    const TimelineSeries series = timeline_series(samples);
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series.fps[0], 72);
    EXPECT_EQ(series.frame_time[0], 13);
    EXPECT_EQ(series.cpu_temperature[0], 41.5f);
    // A default record's whole-number 0 is a value like any other.
    EXPECT_EQ(series.gpu_temperature[0], 0);
    EXPECT_TRUE(std::isnan(series.gpu_temperature[1]));
    EXPECT_TRUE(std::isnan(series.cpu_temperature[2]));
    EXPECT_NE(series.gpu_temperature[1], inf);
}

struct SpanCase {
    const char* name;
    std::vector<Incident> incidents;
    IncidentKind kind;
    double lower;
    double upper;
    double min_width;
    std::vector<TimeSpan> expected;
};

class Spans : public testing::TestWithParam<SpanCase> {};

TEST_P(Spans, ShadeTheSecondsOfTheirSamples)
{
    const SpanCase& c = GetParam();
    EXPECT_EQ(kind_spans(c.incidents, one_a_second(1000), c.kind, c.lower, c.upper, c.min_width), c.expected);
}

Incident run(IncidentKind kind, std::size_t first, std::size_t length)
{
    return Incident{.kind = kind, .first = first, .length = length, .worst = first, .worst_value = 0};
}

constexpr auto low = IncidentKind::low_fps;
constexpr auto invalid = IncidentKind::invalid_frames;
constexpr auto gpu = IncidentKind::gpu_temperature;

INSTANTIATE_TEST_SUITE_P(
    Table, Spans,
    testing::Values(
        SpanCase{.name = "one_sample_owns_its_second", .incidents = {run(low, 40, 1)}, .kind = low, .lower = 0,
                 .upper = 100, .min_width = 0.1, .expected = {{39.5, 40.5}}},
        SpanCase{.name = "a_run_spans_its_samples", .incidents = {run(low, 10, 3), run(low, 20, 5)}, .kind = low,
                 .lower = 0, .upper = 100, .min_width = 0.1, .expected = {{9.5, 12.5}, {19.5, 24.5}}},
        SpanCase{.name = "only_its_kind", .incidents = {run(low, 10, 3), run(invalid, 11, 2), run(gpu, 30, 4)},
                 .kind = gpu, .lower = 0, .upper = 100, .min_width = 0.1, .expected = {{29.5, 33.5}}},
        SpanCase{.name = "outside_the_view_is_left_out", .incidents = {run(low, 2, 1), run(low, 50, 2),
                                                                        run(low, 200, 1)},
                 .kind = low, .lower = 40, .upper = 100, .min_width = 0.1, .expected = {{49.5, 51.5}}},
        SpanCase{.name = "reaching_into_the_view", .incidents = {run(low, 30, 15)}, .kind = low, .lower = 40,
                 .upper = 100, .min_width = 0.1, .expected = {{29.5, 44.5}}},
        // A pixel of 10 seconds: one sample widens to it, and runs closer
        // than a pixel merge.
        SpanCase{.name = "narrow_spans_widen_to_a_pixel", .incidents = {run(low, 100, 1)}, .kind = low,
                 .lower = 0, .upper = 10000, .min_width = 10, .expected = {{95, 105}}},
        SpanCase{.name = "close_spans_merge", .incidents = {run(low, 100, 1), run(low, 108, 2), run(low, 300, 1)},
                 .kind = low, .lower = 0, .upper = 10000, .min_width = 10, .expected = {{95, 113.5}, {295, 305}}}),
    test::row_name);

TEST(IncidentAt, PicksTheShortestSpanUnderThePoint)
{
    const std::vector<Incident> incidents = {run(low, 10, 20), run(invalid, 14, 2), run(gpu, 15, 1),
                                             run(low, 100, 1)};
    const std::vector<IncidentKind> frames = {low, invalid};
    const SessionClock clock = one_a_second(200);
    EXPECT_EQ(incident_at(incidents, clock, frames, 15.2, 0.1), 1u);
    EXPECT_EQ(incident_at(incidents, clock, frames, 20, 0.1), 0u);
    EXPECT_EQ(incident_at(incidents, clock, frames, 9.4, 0.1), std::nullopt);
    // Only the pane's kinds count.
    const std::vector<IncidentKind> temperatures = {gpu};
    EXPECT_EQ(incident_at(incidents, clock, temperatures, 15.2, 0.1), 2u);
    EXPECT_EQ(incident_at(incidents, clock, temperatures, 20, 0.1), std::nullopt);
    // A one-second span is found a pixel wide in a long view.
    EXPECT_EQ(incident_at(incidents, clock, frames, 103, 8), 3u);
    EXPECT_EQ(incident_at(incidents, clock, frames, 105, 8), std::nullopt);
}

struct NearestCase {
    const char* name;
    double x;
    std::size_t count;
    std::optional<std::size_t> expected;
};

class Nearest : public testing::TestWithParam<NearestCase> {};

TEST_P(Nearest, LandsOnTheNearestSample)
{
    EXPECT_EQ(nearest_sample(GetParam().x, one_a_second(GetParam().count)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Nearest,
    testing::Values(NearestCase{.name = "on_a_sample", .x = 37, .count = 50, .expected = 37},
                    NearestCase{.name = "just_below_half", .x = 37.49, .count = 50, .expected = 37},
                    NearestCase{.name = "tie_goes_earlier", .x = 37.5, .count = 50, .expected = 37},
                    NearestCase{.name = "past_half", .x = 37.51, .count = 50, .expected = 38},
                    NearestCase{.name = "before_the_first", .x = -3, .count = 50, .expected = 0},
                    NearestCase{.name = "after_the_last", .x = 70, .count = 50, .expected = 49},
                    NearestCase{.name = "no_samples", .x = 3, .count = 0, .expected = std::nullopt},
                    NearestCase{.name = "not_a_number", .x = std::numeric_limits<double>::quiet_NaN(),
                                .count = 50, .expected = std::nullopt}),
    test::row_name);

struct BetweenCase {
    const char* name;
    double a;
    double b;
    std::size_t count;
    std::optional<SampleRange> expected;
};

class Between : public testing::TestWithParam<BetweenCase> {};

TEST_P(Between, TakesTheSamplesInsideBothEnds)
{
    EXPECT_EQ(samples_between(GetParam().a, GetParam().b, one_a_second(GetParam().count)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Between,
    testing::Values(
        BetweenCase{.name = "inside", .a = 10.2, .b = 20.7, .count = 100, .expected = SampleRange{11, 20}},
        BetweenCase{.name = "ends_on_samples", .a = 10, .b = 20, .count = 100, .expected = SampleRange{10, 20}},
        BetweenCase{.name = "dragged_leftwards", .a = 20.7, .b = 10.2, .count = 100, .expected = SampleRange{11, 20}},
        BetweenCase{.name = "past_both_ends", .a = -5, .b = 500, .count = 100, .expected = SampleRange{0, 99}},
        BetweenCase{.name = "between_two_samples", .a = 10.2, .b = 10.8, .count = 100, .expected = std::nullopt},
        BetweenCase{.name = "after_the_last", .a = 120, .b = 130, .count = 100, .expected = std::nullopt},
        BetweenCase{.name = "no_samples", .a = 0, .b = 10, .count = 0, .expected = std::nullopt}),
    test::row_name);

TEST(TimeRanges, ZoomAndPanStayInsideTheSession)
{
    const TimeRange whole = whole_range(one_a_second(2400), one_a_second(600));
    EXPECT_EQ(whole, (TimeRange{-0.5, 2399.5}));
    EXPECT_EQ(whole_range(one_a_second(0), one_a_second(0)), (TimeRange{-0.5, 9.5}));
    EXPECT_EQ(whole_range(one_a_second(100), one_a_second(300)), (TimeRange{-0.5, 299.5}));

    // Zooming in about a point keeps that point where it was.
    const TimeRange in = zoom_range(whole, 1199.5, 0.5, whole);
    EXPECT_EQ(in, (TimeRange{599.5, 1799.5}));
    const TimeRange about_left = zoom_range(in, 599.5, 0.5, whole);
    EXPECT_EQ(about_left, (TimeRange{599.5, 1199.5}));
    // Never narrower than the shortest view, never wider than the session.
    EXPECT_DOUBLE_EQ(zoom_range(in, 1000, 1e-9, whole).width(), shortest_view);
    EXPECT_EQ(zoom_range(in, 1000, 100, whole), whole);
    // Zooming out near an end shifts back inside.
    EXPECT_EQ(zoom_range(TimeRange{0, 100}, 50, 4, whole), (TimeRange{-0.5, 399.5}));

    EXPECT_EQ(pan_range(in, 100, whole), (TimeRange{699.5, 1899.5}));
    EXPECT_EQ(pan_range(in, -5000, whole), (TimeRange{-0.5, 1199.5}));
    EXPECT_EQ(pan_range(in, 5000, whole), (TimeRange{1199.5, 2399.5}));
    EXPECT_EQ(pan_range(whole, 50, whole), whole);

    // An incident off screen comes to the middle; one on screen moves nothing.
    EXPECT_EQ(range_showing(in, TimeSpan{1000, 1010}, whole), in);
    EXPECT_EQ(range_showing(TimeRange{0, 100}, TimeSpan{495, 505}, whole), (TimeRange{450, 550}));
    EXPECT_EQ(range_showing(TimeRange{0, 100}, TimeSpan{2395, 2399.5}, whole), (TimeRange{2299.5, 2399.5}));
}

}  // namespace
}  // namespace zarvo
