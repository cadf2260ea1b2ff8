// The numbers of the five charts, checked without any widget.

#include "Data/errors.h"
#include "Graph/chart_layout.h"
#include "support/named_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

// NaN and infinity feed the rows that check skipped values and refused values.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Samples whose frame rate is their own index, so a series shows which
// samples it holds.
std::vector<ZarvoData> numbered_samples(std::size_t count)
{
    // Value-initialised samples, so every field besides fps starts at zero.
    std::vector<ZarvoData> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i].fps = static_cast<std::int64_t>(i);
    return samples;
}

// Builds count values from `from` in steps of `step`; every(0, 12, 10) gives 0, 12, ..., 108.
std::vector<double> every(double from, double step, int count)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back(from + i * step);
    return values;
}

const ChartDescription& chart_of(const ChartsDescription& figure, Chart chart)
{
    // Checked indexing by the Chart enum's value, so asking for a chart the description does not
    // hold throws instead of reading past the end.
    return figure.charts.at(static_cast<std::size_t>(chart));
}

// One window row: sample count and time period in, then the expected window start, the first and
// last sample values shown, and the window end.
struct WindowCase {
    const char* name;
    std::size_t samples;
    double time_period;
    std::int64_t begin_x;
    std::int64_t first_shown;
    std::int64_t last_shown;
    std::int64_t end_x;
};

class WorkedWindows : public testing::TestWithParam<WindowCase> {};

TEST_P(WorkedWindows, PlaceTheWindowAndItsTicks)
{
    const WindowCase& c = GetParam();
    // Samples are numbered by fps, so the first and last values in fps_data name the first and
    // last sample indices in the window.
    const auto figure = describe_charts(numbered_samples(c.samples), {}, c.time_period);
    ASSERT_TRUE(figure);
    // In every row end_x is begin_x + 121. For example, 300 samples at period 1.0 start at 300 -
    // 120 = 180 and end at 301.
    EXPECT_EQ(figure->window, (SampleWindow{c.begin_x, c.end_x}));

    const std::vector<double>& shown = figure->series.fps_data;
    // The window holds last_shown - first_shown + 1 samples, at most 120.
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(c.last_shown - c.first_shown + 1));
    EXPECT_EQ(shown.front(), c.first_shown);
    EXPECT_EQ(shown.back(), c.last_shown);
    // Every series holds the same window.
    EXPECT_EQ(figure->series.cpu_renderer_times_data.size(), shown.size());
    EXPECT_EQ(figure->series.gpu_temperature_date.size(), shown.size());

    for (const ChartDescription& chart : figure->charts) {
        SCOPED_TRACE(chart.y_label);
        EXPECT_EQ(chart.first_x, c.begin_x);
        // Nine ticks 15 apart span 120 from begin_x, for example 180, 195, ..., 300.
        EXPECT_EQ(chart.x_ticks.positions, every(static_cast<double>(c.begin_x), 15, 9));
        EXPECT_LE(chart.x_limits.lower, static_cast<double>(c.begin_x));
        EXPECT_GE(chart.x_limits.upper, static_cast<double>(c.begin_x + 120));
    }
}

// The start is the period times (samples - 120), truncated. For 300 samples at 0.5 that is 90. For
// 210 at 0.7 the product in doubles falls just below 63, so truncation gives 62.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkedWindows,
    testing::Values(
        WindowCase{.name = "fifty_samples", .samples = 50, .time_period = 0.3,
                   .begin_x = 0, .first_shown = 0, .last_shown = 49, .end_x = 121},
        WindowCase{.name = "exactly_120_samples", .samples = 120, .time_period = 1.0,
                   .begin_x = 0, .first_shown = 0, .last_shown = 119, .end_x = 121},
        WindowCase{.name = "one_sample", .samples = 1, .time_period = 1.0,
                   .begin_x = 0, .first_shown = 0, .last_shown = 0, .end_x = 121},
        WindowCase{.name = "121_samples_newest", .samples = 121, .time_period = 1.0,
                   .begin_x = 1, .first_shown = 1, .last_shown = 120, .end_x = 122},
        WindowCase{.name = "300_samples_newest", .samples = 300, .time_period = 1.0,
                   .begin_x = 180, .first_shown = 180, .last_shown = 299, .end_x = 301},
        WindowCase{.name = "300_samples_middle", .samples = 300, .time_period = 0.5,
                   .begin_x = 90, .first_shown = 90, .last_shown = 209, .end_x = 211},
        WindowCase{.name = "300_samples_oldest", .samples = 300, .time_period = 0.0,
                   .begin_x = 0, .first_shown = 0, .last_shown = 119, .end_x = 121},
        WindowCase{.name = "210_samples_truncated_not_rounded", .samples = 210, .time_period = 0.7,
                   .begin_x = 62, .first_shown = 62, .last_shown = 181, .end_x = 183},
        WindowCase{.name = "long_log_newest", .samples = 100000, .time_period = 1.0,
                   .begin_x = 99880, .first_shown = 99880, .last_shown = 99999, .end_x = 100001}),
    test::row_name);

TEST(ChartWindow, AnEmptyLogDescribesNoCharts)
{
    // An empty log yields no description at all, even when a marker index is given.
    EXPECT_FALSE(describe_charts({}, {3}, 1.0));
}

TEST(ChartWindow, ATimePeriodOutsideZeroToOneIsAnError)
{
    // NaN and infinity fail just like values outside 0 to 1, so a comparison with NaN cannot let
    // one slip through.
    for (double period : {-0.1, 1.5, nan, inf})
        EXPECT_THROW(place_window(300, period), ValueError) << period;
}

// One floor row: the chart, its expected axis maximum, y tick step and count, marker top, the last
// tick's label and the multiplier text.
struct FloorCase {
    const char* name;
    Chart chart;
    double axis_maximum;
    double y_step;
    int y_ticks;
    double marker_top;
    const char* top_label;
    const char* multiplier;
};

// Prints the axis maximum: the test list names each row with it.
void PrintTo(const FloorCase& c, std::ostream* out)
{
    *out << c.axis_maximum;
}

class AxisFloors : public testing::TestWithParam<FloorCase> {};

TEST_P(AxisFloors, ZeroSamplesGiveTheFloorValues)
{
    const FloorCase& c = GetParam();
    // Fifty all-zero samples leave every chart at its floor; the line {10} places the marker at x
    // 10.
    const auto figure = describe_charts(std::vector<ZarvoData>(50), {10}, 1.0);
    ASSERT_TRUE(figure);
    const ChartDescription& chart = chart_of(*figure, c.chart);
    EXPECT_EQ(chart.axis_maximum, c.axis_maximum);
    // The step is the maximum over ten and the ticks stop below the maximum. For example, a floor
    // of 120 gives step 12 and ticks 0 to 108, while 105 gives step 10 and eleven ticks up to 100.
    EXPECT_EQ(chart.y_ticks.positions, every(0, c.y_step, c.y_ticks));
    // A scaled axis labels with a decimal, so memory's first tick reads "0.0"; unscaled ones read
    // "0".
    EXPECT_EQ(chart.y_ticks.labels.front(), std::string(c.multiplier).empty() ? "0" : "0.0");
    EXPECT_EQ(chart.y_ticks.labels.back(), c.top_label);
    EXPECT_EQ(chart.y_ticks.multiplier, c.multiplier);
    ASSERT_TRUE(chart.marker);
    EXPECT_EQ(*chart.marker, (MarkerSegment{10, c.marker_top}));
    // The axis reaches from 0 (the data and the marker foot) to the top tick.
    EXPECT_EQ(chart.y_limits.upper, c.y_step * (c.y_ticks - 1));
    EXPECT_LT(chart.y_limits.lower, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AxisFloors,
    testing::Values(
        FloorCase{.name = "fps", .chart = Chart::fps, .axis_maximum = 120, .y_step = 12, .y_ticks = 10,
                  .marker_top = 96, .top_label = "108", .multiplier = ""},
        FloorCase{.name = "memory", .chart = Chart::memory, .axis_maximum = 6000, .y_step = 600, .y_ticks = 10,
                  .marker_top = 4800, .top_label = "5.4", .multiplier = "\u00D710\u00B3"},
        FloorCase{.name = "utilization", .chart = Chart::utilization, .axis_maximum = 105, .y_step = 10, .y_ticks = 11,
                  .marker_top = 85, .top_label = "100", .multiplier = ""},
        FloorCase{.name = "temperature", .chart = Chart::temperature, .axis_maximum = 150, .y_step = 15, .y_ticks = 10,
                  .marker_top = 120, .top_label = "135", .multiplier = ""},
        FloorCase{.name = "renderer_times", .chart = Chart::renderer_times, .axis_maximum = 50, .y_step = 5,
                  .y_ticks = 10, .marker_top = 40, .top_label = "45", .multiplier = ""}),
    test::row_name);

TEST(AxisMaximum, FollowsTheGreatestValueAboveTheFloor)
{
    struct Case {
        const char* name;
        Chart chart;
        std::vector<std::vector<double>> series;
        double axis_maximum;
        std::vector<double> y_ticks;
        double marker_top;
    };
    const std::vector<Case> cases = {
        {"temperature_155_3", Chart::temperature, {{40.5, 155.3}, {150.2}}, 155.3, every(0, 15, 11), 125},
        {"memory_above_6000_in_the_second_series",
         Chart::memory,
         {{900, 5000}, {7000, 6543}},
         7000,
         every(0, 700, 10),
         5600},
        {"utilization_just_above_floor", Chart::utilization, {{0}, {109}}, 109, every(0, 10, 11), 89},
        {"frame_times_of_77", Chart::renderer_times, {{12}, {77}, {3}}, 77, every(0, 7, 11), 63},
        {"negative_values_keep_the_floor", Chart::fps, {{-30, -2}}, 120, every(0, 12, 10), 96},
        {"nan_is_not_a_maximum", Chart::temperature, {{nan, 160}, {nan}}, 160, every(0, 16, 10), 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Spans view the vectors in `cases`, which outlive the loop, so describe_chart reads live
        // data.
        std::vector<std::span<const double>> series(c.series.begin(), c.series.end());
        // A fixed window of 0 to 121 and a marker at 5 isolate the y axis from window placement.
        const ChartDescription chart = describe_chart(c.chart, series, {0, 121}, std::vector<std::int64_t>{5});
        EXPECT_EQ(chart.axis_maximum, c.axis_maximum);
        EXPECT_EQ(chart.y_ticks.positions, c.y_ticks);
        ASSERT_TRUE(chart.marker);
        EXPECT_EQ(chart.marker->top, c.marker_top);
    }
}

TEST(AxisMaximum, AnInfiniteTemperatureCannotBeCharted)
{
    const std::vector<double> cpu = {40, inf};
    const std::vector<double> gpu = {41, 42};
    const std::vector<std::span<const double>> series = {cpu, gpu};
    // An infinite value has no finite maximum to scale to, so the chart is refused with
    // ValueError.
    EXPECT_THROW(describe_chart(Chart::temperature, series, {0, 121}, {}), ValueError);
}

// The panel draws what was described before a failure, so the description
// keeps those charts and says why the next one is missing.
TEST(AxisMaximum, AChartThatCannotBeDescribedEndsTheDescription)
{
    std::vector<ZarvoData> samples = numbered_samples(50);
    // Temperature is the fourth chart, after fps, memory and utilization, so the first three are
    // kept.
    samples[20].gpu_temperature = Temperature::real(inf);
    const auto figure = describe_charts(samples, {}, 1.0);
    ASSERT_TRUE(figure);
    ASSERT_EQ(figure->charts.size(), 3u);
    EXPECT_EQ(figure->charts.back().y_label, "Utilization / %");
    ASSERT_TRUE(figure->failure);
    EXPECT_NE(std::string(figure->failure->what()).find("Temperature"), std::string::npos)
        << figure->failure->what();
    // The series still hold all 50 samples; only the chart list stops at the failure.
    EXPECT_EQ(figure->series.gpu_temperature_date.size(), 50u);
}

// Returns 0 for empty, all-negative or all-NaN input, skips NaN and ignores negative infinity.
TEST(GetMaxValue, IsTheGreatestElementButNeverBelowZero)
{
    struct Case {
        const char* name;
        std::vector<double> data;
        double expected;
    };
    const std::vector<Case> cases = {
        {"empty", {}, 0},
        {"all_negative", {-5, -1}, 0},
        {"mixed", {3, 9.5, -2, 9}, 9.5},
        {"nan_skipped", {nan, 4, nan}, 4},
        {"only_nan", {nan}, 0},
        {"negative_infinity", {-inf, 2}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(get_max_value(c.data), c.expected) << c.name;
}

TEST(Marker, OnlyTheFirstIndexOfTheListCounts)
{
    const auto figure = describe_charts(numbered_samples(50), {7, 30}, 1.0);
    ASSERT_TRUE(figure);
    // Only the first index of the marker list is kept in `line`, and each chart's marker uses it.
    EXPECT_EQ(figure->line, std::vector<std::int64_t>{7});
    for (const ChartDescription& chart : figure->charts) {
        ASSERT_TRUE(chart.marker);
        EXPECT_EQ(chart.marker->x, 7);
    }
}

TEST(Marker, NoListNoMarker)
{
    const auto figure = describe_charts(numbered_samples(50), {}, 1.0);
    ASSERT_TRUE(figure);
    // Without a list no chart gets a marker, so a panel must check before drawing one.
    for (const ChartDescription& chart : figure->charts)
        EXPECT_FALSE(chart.marker);
}

// Lower and upper limits are the data range widened by 5% on each side, then stretched to reach
// every tick.
TEST(AxisLimits, FitTheDataWithAFivePercentMarginThenEveryTick)
{
    struct Case {
        const char* name;
        std::size_t samples;
        double time_period;
        std::vector<std::int64_t> line;
        AxisLimits x_limits;
    };
    const std::vector<Case> cases = {
        // Data 0 to 49: the margin reaches below 0, the ticks up to 120.
        {"short_log", 50, 1.0, {}, {-2.45, 120}},
        // Data 90 to 209 and the marker at 215, outside the window.
        {"marker_past_the_window", 300, 0.5, {215}, {83.75, 221.25}},
        // Data 180 to 299 and the marker at 20, far before the window.
        {"marker_before_the_window", 300, 1.0, {20}, {6.05, 312.95}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto figure = describe_charts(numbered_samples(c.samples), c.line, c.time_period);
        ASSERT_TRUE(figure);
        const AxisLimits x = chart_of(*figure, Chart::memory).x_limits;
        EXPECT_DOUBLE_EQ(x.lower, c.x_limits.lower);
        EXPECT_DOUBLE_EQ(x.upper, c.x_limits.upper);
    }
}

TEST(AxisLimits, NegativeValuesWidenTheAxisDownward)
{
    std::vector<ZarvoData> samples(50);
    samples[3].cpu_utilization = -40;
    samples[4].gpu_utilization = 30;
    const auto figure = describe_charts(samples, {}, 1.0);
    ASSERT_TRUE(figure);
    const ChartDescription& chart = chart_of(*figure, Chart::utilization);
    // The floor of 105 holds, since 30 is below it and negative values never raise the maximum.
    EXPECT_EQ(chart.axis_maximum, 105);
    // Data from -40 to 30 with 3.5 each side; the ticks run up to 100.
    EXPECT_DOUBLE_EQ(chart.y_limits.lower, -43.5);
    EXPECT_DOUBLE_EQ(chart.y_limits.upper, 100);
}

TEST(AxisLimits, ValuesAboveTheTopTickStayVisible)
{
    std::vector<ZarvoData> samples(50);
    samples[0].fps = 119;  // below the floor of 120, above the top tick of 108
    const auto figure = describe_charts(samples, {}, 1.0);
    ASSERT_TRUE(figure);
    const ChartDescription& chart = chart_of(*figure, Chart::fps);
    EXPECT_EQ(chart.y_ticks.positions.back(), 108);
    // The data spans 0 to 119, so the margin is 5.95. The upper limit of 124.95 lies above both
    // the top tick of 108 and the floor of 120.
    EXPECT_DOUBLE_EQ(chart.y_limits.upper, 119 * 1.05);
    EXPECT_DOUBLE_EQ(chart.y_limits.lower, -119 * 0.05);
}

// One labelling row: tick positions in, then the expected labels and the multiplier text.
struct LabelCase {
    const char* name;
    std::vector<std::int64_t> positions;
    std::vector<std::string> labels;
    std::string multiplier;
};

class TickLabels : public testing::TestWithParam<LabelCase> {};

TEST_P(TickLabels, ShareOnePowerOfTenAndOneNumberOfDecimals)
{
    const LabelCase& c = GetParam();
    // label_ticks returns the positions unchanged, as doubles, alongside their labels.
    const AxisTicks ticks = label_ticks(c.positions);
    EXPECT_EQ(ticks.labels, c.labels);
    EXPECT_EQ(ticks.multiplier, c.multiplier);
    EXPECT_EQ(ticks.positions, std::vector<double>(c.positions.begin(), c.positions.end()));
}

// A multiplier appears once the largest tick reaches 1000, with the power of ten of that tick, for
// example 5000000 gives six. Labels take the fewest decimals that show every scaled tick exactly:
// 880 needs three (0.880), 20000 needs none.
INSTANTIATE_TEST_SUITE_P(
    Table, TickLabels,
    testing::Values(
        LabelCase{"whole_numbers_below_1000",
                  {0, 12, 24, 36, 48, 60, 72, 84, 96, 108},
                  {"0", "12", "24", "36", "48", "60", "72", "84", "96", "108"},
                  ""},
        LabelCase{"memory_floor",
                  {0, 600, 1200, 1800, 2400, 3000, 3600, 4200, 4800, 5400},
                  {"0.0", "0.6", "1.2", "1.8", "2.4", "3.0", "3.6", "4.2", "4.8", "5.4"},
                  "\u00D710\u00B3"},
        LabelCase{"largest_tick_999", {879, 894, 999}, {"879", "894", "999"}, ""},
        LabelCase{"largest_tick_1000",
                  {880, 895, 910, 1000},
                  {"0.880", "0.895", "0.910", "1.000"},
                  "\u00D710\u00B3"},
        LabelCase{"one_decimal_is_enough", {0, 1500, 3000}, {"0.0", "1.5", "3.0"}, "\u00D710\u00B3"},
        LabelCase{"ten_thousands", {0, 7000, 14000}, {"0.0", "0.7", "1.4"}, "\u00D710\u2074"},
        LabelCase{"whole_after_scaling", {0, 10000, 20000}, {"0", "1", "2"}, "\u00D710\u2074"},
        LabelCase{"millions", {0, 2500000, 5000000}, {"0.0", "2.5", "5.0"}, "\u00D710\u2076"},
        LabelCase{"beyond_nine_digits",
                  {0, 12345678901},
                  {"0.0000000000", "1.2345678901"},
                  "\u00D710\u00B9\u2070"}),
    test::row_name);

TEST(TickLabels, XLabelsGetTheMultiplierOnceTheLastTickReaches1000)
{
    // begin_x 879 puts the last tick at 999; begin_x 880 at 1000.
    const auto below = describe_charts(numbered_samples(999), {}, 1.0);
    const auto at = describe_charts(numbered_samples(1000), {}, 1.0);
    ASSERT_TRUE(below && at);
    const AxisTicks& plain = chart_of(*below, Chart::fps).x_ticks;
    const AxisTicks& scaled = chart_of(*at, Chart::fps).x_ticks;
    EXPECT_EQ(plain.multiplier, "");
    EXPECT_EQ(plain.labels.front(), "879");
    EXPECT_EQ(plain.labels.back(), "999");
    EXPECT_EQ(scaled.multiplier, "\u00D710\u00B3");
    EXPECT_EQ(scaled.labels.front(), "0.880");
    EXPECT_EQ(scaled.labels.back(), "1.000");
}

TEST(ChartStyle, LabelsLegendsAndColours)
{
    const auto figure = describe_charts(numbered_samples(10), {}, 1.0);
    ASSERT_TRUE(figure);
    const ChartDescription& times = chart_of(*figure, Chart::renderer_times);
    // Series order follows the fields: frame time, system renderer time, then CPU frame time.
    ASSERT_EQ(times.series.size(), 3u);
    EXPECT_EQ(times.series[0].label, "Frame Time");
    EXPECT_EQ(times.series[1].label, "System Renderer Time");
    EXPECT_EQ(times.series[2].label, "CPU Frame Time");
    EXPECT_EQ(times.series[2].colour, 0xD2691Eu);
    EXPECT_EQ(times.legend_corner, LegendCorner::upper_left);

    const ChartDescription& temperature = chart_of(*figure, Chart::temperature);
    EXPECT_EQ(temperature.y_label, "Temperature / \u2103");
    EXPECT_EQ(temperature.legend_corner, LegendCorner::lower_right);
    EXPECT_EQ(temperature.series[1].label, "GPU Temperature");
    EXPECT_EQ(temperature.series[1].colour, 0x0000FFu);

    for (const ChartDescription& chart : figure->charts) {
        EXPECT_EQ(chart.x_label, "Time/Second");
        EXPECT_EQ(chart.legend_font_size, 9);
    }
}

TEST(ChartSeries, EachSeriesTakesItsOwnField)
{
    ZarvoData sample;
    sample.fps = 1;
    sample.used_memory = 2;
    sample.available_memory = 3;
    sample.cpu_utilization = 4;
    sample.gpu_utilization = 5;
    sample.cpu_temperature = Temperature::real(6.5);
    sample.gpu_temperature = Temperature::real(7.5);
    sample.frameTime = 8;
    sample.system_render_time = 9;
    sample.cpu_renderer_time = 10;
    // A window over one sample, so each span must hold exactly that sample's field.
    const ChartSeries series = window_series({sample}, place_window(1, 1.0));
    const std::vector<std::pair<Chart, std::vector<double>>> expected = {
        {Chart::fps, {1}},         {Chart::memory, {2, 3}},     {Chart::utilization, {4, 5}},
        {Chart::temperature, {6.5, 7.5}}, {Chart::renderer_times, {8, 9, 10}},
    };
    for (const auto& [chart, values] : expected) {
        // Each chart gets one span per series, in the order the expected list gives.
        const auto spans = chart_series(chart, series);
        ASSERT_EQ(spans.size(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(std::vector<double>(spans[i].begin(), spans[i].end()), std::vector<double>{values[i]});
    }
}

// Cells are numbered 1 to 6, left to right in rows of two; cells 5 and 6 form the bottom row.
TEST(CellArea, FillsTheMarginsInThreeRowsOfTwo)
{
    const CellArea first = cell_area(1);
    const CellArea second = cell_area(2);
    const CellArea fifth = cell_area(5);
    const CellArea sixth = cell_area(6);
    EXPECT_NEAR(first.left, 0.1, 1e-12);
    EXPECT_NEAR(first.top, 0.02, 1e-12);
    EXPECT_NEAR(second.left + second.width, 0.99, 1e-12);
    EXPECT_NEAR(fifth.top + fifth.height, 0.95, 1e-12);
    EXPECT_DOUBLE_EQ(sixth.left, second.left);
    EXPECT_DOUBLE_EQ(sixth.top, fifth.top);
    // Gaps between neighbours leave room for labels.
    EXPECT_GT(second.left, first.left + first.width + 0.05);
    EXPECT_GT(cell_area(3).top, first.top + first.height + 0.03);
    // Numbers outside 1 to 6 throw ValueError rather than placing a cell off the figure.
    EXPECT_THROW(cell_area(0), ValueError);
    EXPECT_THROW(cell_area(7), ValueError);
}

}  // namespace
}  // namespace zarvo
