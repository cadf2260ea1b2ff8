/*
 * Computes every number the five charts show from a sample log, with no widget involved.
 * describe_charts drives it: place_window turns the slider's time period into a 120-sample window,
 * window_series copies that slice of the ten fields, chart_series groups them per chart, and
 * describe_chart applies the fixed style table to build each chart's ticks, labels, limits, marker
 * and legend. Limits are fitted only after the ticks exist, because they are widened to reach
 * every tick. cell_area and place_window_at serve the canvas and a jump to one sample, outside
 * that path.
 */
#include "Graph/chart_layout.h"

#include "Data/errors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace zarvo {

namespace {

constexpr std::uint32_t green = 0x008000;
constexpr std::uint32_t blue = 0x0000FF;
constexpr std::uint32_t chocolate = 0xD2691E;

struct SeriesStyle {
    const char* label;
    std::uint32_t colour;
};

struct ChartStyle {
    const char* y_label;
    double floor;  // the axis maximum never drops below it
    LegendCorner corner;
    std::vector<SeriesStyle> series;
};

// Indexed by the enum's position, so the table's order must follow Chart's; at() throws
// std::out_of_range for a value past the fifth.
const ChartStyle& style_of(Chart chart)
{
    static const std::array<ChartStyle, 5> styles = {{
        {"FPS / HZ", 120, LegendCorner::lower_right, {{"FPS", green}}},
        {"Used Memory / M",
         6000,
         LegendCorner::upper_left,
         {{"Used Memory", green}, {"Available Memory", blue}}},
        {"Utilization / %",
         105,
         LegendCorner::lower_right,
         {{"CPU Utilization", green}, {"GPU Utilization", blue}}},
        {"Temperature / \u2103",
         150,
         LegendCorner::lower_right,
         {{"CPU Temperature", green}, {"GPU Temperature", blue}}},
        {"Time / ms",
         50,
         LegendCorner::upper_left,
         {{"Frame Time", green}, {"System Renderer Time", blue}, {"CPU Frame Time", chocolate}}},
    }};
    return styles.at(static_cast<std::size_t>(chart));
}

// Plotting areas span these fractions of the figure; the gap between two
// charts is a fifth of a chart, room for the tick and axis labels.
constexpr double area_left = 0.1;
constexpr double area_right = 0.99;
constexpr double area_bottom = 0.05;
constexpr double area_top = 0.98;
constexpr double gap_ratio = 0.2;
constexpr int grid_rows = 3;
constexpr int grid_columns = 2;

// Ticks are counted in 64-bit integers; a larger maximum cannot be charted.
constexpr double largest_axis_maximum = 4611686018427387904.0;  // 2^62

// Seventeen significant digits give any double back exactly, so an error message shows the very
// value that was rejected.
std::string format_number(double value)
{
    std::ostringstream text;
    text.precision(17);
    text << value;
    return text.str();
}

// Maps each decimal digit to its superscript glyph, e.g. 3 gives ³; it is only called with a
// positive exponent, so no sign occurs.
std::string superscript(int number)
{
    static const std::array<const char*, 10> digits = {"\u2070", "\u00B9", "\u00B2", "\u00B3", "\u2074",
                                                       "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
    std::string text;
    for (char digit : std::to_string(number))
        text += digits.at(static_cast<std::size_t>(digit - '0'));
    return text;
}

// Negating in unsigned arithmetic keeps the most negative int64 valid: its magnitude 2^63 fits in
// uint64, where signed negation would overflow.
std::uint64_t magnitude(std::int64_t value)
{
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// At least one digit: 0 gives 1, 1000 gives 4.
int digit_count(std::uint64_t value)
{
    int count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

// The smallest and the greatest finite value put in.
struct Bounds {
    // Starts inverted (+inf, −inf) so empty() holds until a finite value arrives; infinities and
    // NaN are dropped and never widen an axis.
    double lower = std::numeric_limits<double>::infinity();
    double upper = -std::numeric_limits<double>::infinity();

    void add(double value)
    {
        if (!std::isfinite(value))
            return;
        lower = std::min(lower, value);
        upper = std::max(upper, value);
    }
    bool empty() const { return lower > upper; }
};

// Fitted to the data with a 5% margin each side, then widened to every tick.
AxisLimits fit_limits(const Bounds& data, const std::vector<double>& ticks)
{
    Bounds limits;
    if (!data.empty()) {
        // E.g. data from 0 to 100 gives a margin of 5 and limits −5 to 105; ticks outside that
        // then widen it further.
        const double margin = 0.05 * (data.upper - data.lower);
        limits.add(data.lower - margin);
        limits.add(data.upper + margin);
    }
    for (double tick : ticks)
        limits.add(tick);
    // With neither data nor ticks the limits stay {0, 0}.
    if (limits.empty())
        return {};
    return {limits.lower, limits.upper};
}

}  // namespace

CellArea cell_area(int cell)
{
    // Cells run row by row, two per row, so cell 4 is row 1, column 1. Width 0.89 / 2.2 ≈ 0.4045
    // and height 0.93 / 3.4 ≈ 0.2735 fit the cells plus gaps of a fifth; cell 4 starts at left 0.1
    // + 0.4045 × 1.2 ≈ 0.585 and top 0.02 + 0.2735 × 1.2 ≈ 0.348, and its right edge lands on
    // 0.99.
    if (cell < 1 || cell > grid_rows * grid_columns)
        throw ValueError("there is no chart cell " + std::to_string(cell));
    const int row = (cell - 1) / grid_columns;
    const int column = (cell - 1) % grid_columns;
    const double width = (area_right - area_left) / (grid_columns + gap_ratio * (grid_columns - 1));
    const double height = (area_top - area_bottom) / (grid_rows + gap_ratio * (grid_rows - 1));
    return {area_left + column * width * (1 + gap_ratio), (1 - area_top) + row * height * (1 + gap_ratio),
            width, height};
}

SampleWindow place_window(std::size_t sample_count, double time_period)
{
    // A negated range test, so NaN, which fails every comparison, is rejected too.
    if (!(time_period >= 0.0 && time_period <= 1.0))
        throw ValueError("the time period " + format_number(time_period) + " lies outside 0 to 1");
    std::int64_t begin_x = 0;
    // Only a log longer than the window can slide; a shorter one starts at 0. E.g. 300 samples
    // leave 180 extra, and a period of 0.5 gives begin_x 90 (truncated) and end_x 211.
    if (sample_count > static_cast<std::size_t>(window_samples)) {
        const double extra = static_cast<double>(sample_count - static_cast<std::size_t>(window_samples));
        begin_x = static_cast<std::int64_t>(time_period * extra);
    }
    // One past begin_x + 120, so with step 15 the x ticks run 0, 15, …, 120.
    return {begin_x, begin_x + window_samples + 1};
}

WindowJump place_window_at(std::size_t sample_count, std::size_t sample)
{
    if (sample >= sample_count)
        throw ValueError("the sample " + std::to_string(sample) + " lies outside a log of " +
                         std::to_string(sample_count) + " samples");
    // With the whole log in the window every period shows it: keep the
    // slider where Live puts it.
    double time_period = 1.0;
    const auto window = static_cast<std::size_t>(window_samples);
    if (sample_count > window) {
        const std::size_t extra = sample_count - window;
        // Aims to start 60 samples before the sample, clamped to 0 and to extra. E.g. 300 samples,
        // sample 200: extra 180, begin 140, period 140.5 / 180 ≈ 0.7806, which place_window
        // truncates back to 140, and the slider gets lround(7.806) = 8. Sample 290 gives 230,
        // clamped to 180 = extra, so the period stays 1.
        const std::size_t begin = std::min(sample - std::min(sample, window / 2), extra);
        // Half a sample past the wanted begin, the product lies half a sample
        // from either edge of truncation, far beyond any rounding in double.
        if (begin < extra)
            time_period = (static_cast<double>(begin) + 0.5) / static_cast<double>(extra);
    }
    return {time_period, place_window(sample_count, time_period), static_cast<int>(std::lround(time_period * 10))};
}

ChartSeries window_series(const std::vector<ZarvoData>& samples, const SampleWindow& window)
{
    ChartSeries series;
    // A negative begin_x reads as 0; the count comes from window_samples, not end_x, so there are
    // at most 120 points, fewer when the log ends first.
    const std::size_t first = static_cast<std::size_t>(std::max<std::int64_t>(window.begin_x, 0));
    const std::size_t last =
        std::min(samples.size(), first + static_cast<std::size_t>(window_samples));
    for (std::size_t i = first; i < last; ++i) {
        const ZarvoData& sample = samples[i];
        series.fps_data.push_back(static_cast<double>(sample.fps));
        series.used_memory_data.push_back(static_cast<double>(sample.used_memory));
        series.available_memory_data.push_back(static_cast<double>(sample.available_memory));
        series.cpu_utilization_data.push_back(static_cast<double>(sample.cpu_utilization));
        series.gpu_utilization_data.push_back(static_cast<double>(sample.gpu_utilization));
        series.cpu_temperature_data.push_back(sample.cpu_temperature.value);
        series.gpu_temperature_date.push_back(sample.gpu_temperature.value);
        series.frame_times_data.push_back(static_cast<double>(sample.frameTime));
        series.system_renderer_times_data.push_back(static_cast<double>(sample.system_render_time));
        series.cpu_renderer_times_data.push_back(static_cast<double>(sample.cpu_renderer_time));
    }
    return series;
}

// The spans view the vectors inside `series`, so they stay valid only while that ChartSeries lives
// unchanged.
std::vector<std::span<const double>> chart_series(Chart chart, const ChartSeries& series)
{
    switch (chart) {
    case Chart::fps:
        return {series.fps_data};
    case Chart::memory:
        return {series.used_memory_data, series.available_memory_data};
    case Chart::utilization:
        return {series.cpu_utilization_data, series.gpu_utilization_data};
    case Chart::temperature:
        return {series.cpu_temperature_data, series.gpu_temperature_date};
    case Chart::renderer_times:
        return {series.frame_times_data, series.system_renderer_times_data,
                series.cpu_renderer_times_data};
    }
    // Reached only for a Chart value outside the five enumerators.
    throw std::invalid_argument("unknown chart");
}

// Starting at 0, empty or all-negative data gives 0; NaN compares false and is skipped, but
// +infinity is kept, which describe_chart then rejects.
double get_max_value(std::span<const double> data)
{
    double max_value = 0;
    for (double value : data) {
        if (value > max_value)
            max_value = value;
    }
    return max_value;
}

AxisTicks label_ticks(const std::vector<std::int64_t>& positions)
{
    AxisTicks ticks;
    std::uint64_t largest = 0;
    for (std::int64_t position : positions)
        largest = std::max(largest, magnitude(position));
    // Largest 5400 has four digits, so exponent 3 and scale 1000; below 1000 nothing is scaled.
    const int exponent = largest >= 1000 ? digit_count(largest) - 1 : 0;
    std::uint64_t scale = 1;
    for (int i = 0; i < exponent; ++i)
        scale *= 10;

    // The fewest decimals that show every tick exactly.
    int decimals = 0;
    // Strips up to `exponent` trailing zeros; what remains sets the decimals. Memory ticks 0, 600,
    // …, 5400 need one (600 leaves 6), giving 0.0, 0.6, …, 5.4 with ×10³; x ticks 1000, 1015, …,
    // 1120 need three, giving 1.000, 1.015, …. A zero tick needs none.
    for (std::int64_t position : positions) {
        std::uint64_t rest = magnitude(position);
        int needed = exponent;
        while (needed > 0 && rest % 10 == 0) {
            rest /= 10;
            --needed;
        }
        if (rest != 0)
            decimals = std::max(decimals, needed);
    }

    for (std::int64_t position : positions) {
        const std::uint64_t value = magnitude(position);
        std::string label = position < 0 ? "-" : "";
        label += std::to_string(value / scale);
        if (decimals > 0) {
            std::string fraction = std::to_string(value % scale);
            // Left-pads the remainder to `exponent` digits: 15 under scale 1000 becomes 015 before
            // it is cut to `decimals`.
            fraction.insert(0, static_cast<std::size_t>(exponent) - fraction.size(), '0');
            label += '.';
            label += fraction.substr(0, static_cast<std::size_t>(decimals));
        }
        ticks.positions.push_back(static_cast<double>(position));
        ticks.labels.push_back(std::move(label));
    }
    if (exponent > 0)
        ticks.multiplier = "\u00D710" + superscript(exponent);
    return ticks;
}

ChartDescription describe_chart(Chart chart, std::span<const std::span<const double>> series,
                                const SampleWindow& window, std::span<const std::int64_t> line,
                                int legend_font_size, std::int64_t step_x)
{
    const ChartStyle& style = style_of(chart);
    // invalid_argument rather than ValueError: describe_charts catches only ValueError, so a
    // mismatch is not stored as a chart failure.
    if (series.size() != style.series.size())
        throw std::invalid_argument("a chart got the wrong number of series");
    // A step of zero or less would never let the x tick loop reach end_x.
    if (step_x <= 0)
        throw ValueError("the x tick step " + std::to_string(step_x) + " is not positive");

    ChartDescription d;
    // fps fills cell 1 and renderer_times cell 5; cell 6 stays empty.
    d.cell = static_cast<int>(chart) + 1;
    d.x_label = "Time/Second";
    d.y_label = style.y_label;
    d.legend_corner = style.corner;
    d.legend_font_size = legend_font_size;
    d.first_x = window.begin_x;

    double m = 0;
    for (std::span<const double> values : series)
        m = std::max(m, get_max_value(values));
    if (m < style.floor)
        m = style.floor;
    // Also rejects +infinity. Below 2^62, top plus one more y_step stays inside int64, so the y
    // tick loop cannot overflow.
    if (!(m < largest_axis_maximum))
        throw ValueError("the axis maximum " + format_number(m) + " of the chart \"" + style.y_label +
                         "\" is too large to chart");
    d.axis_maximum = m;
    // Truncated; every floor is at least 50, so y_step is at least 5 and the loop ends. FPS with m
    // = 120 gives ticks 0, 12, …, 108; m = 125.7 gives top 125, step 12, ticks up to 120.
    const std::int64_t top = static_cast<std::int64_t>(m);
    const std::int64_t y_step = static_cast<std::int64_t>(m / 10);

    Bounds x_data;
    Bounds y_data;
    if (!line.empty()) {
        // The marker rises to two y steps below top, 120 − 24 = 96 at the FPS floor; its x and its
        // span from 0 feed the bounds so the limits show it.
        d.marker = MarkerSegment{static_cast<double>(line.front()), static_cast<double>(top - 2 * y_step)};
        x_data.add(d.marker->x);
        y_data.add(0);
        y_data.add(d.marker->top);
    }
    for (std::size_t s = 0; s < series.size(); ++s) {
        SeriesLine& drawn = d.series.emplace_back();
        drawn.label = style.series[s].label;
        drawn.colour = style.series[s].colour;
        drawn.values.assign(series[s].begin(), series[s].end());
        for (std::size_t i = 0; i < drawn.values.size(); ++i) {
            // A non-finite value adds neither its x nor its y, so gaps never stretch the limits.
            if (!std::isfinite(drawn.values[i]))
                continue;
            x_data.add(static_cast<double>(d.first_x) + static_cast<double>(i));
            y_data.add(drawn.values[i]);
        }
    }

    std::vector<std::int64_t> y_positions;
    for (std::int64_t tick = 0; tick < top; tick += y_step)
        y_positions.push_back(tick);
    std::vector<std::int64_t> x_positions;
    for (std::int64_t tick = window.begin_x; tick < window.end_x; tick += step_x)
        x_positions.push_back(tick);
    d.x_ticks = label_ticks(x_positions);
    d.y_ticks = label_ticks(y_positions);
    d.x_limits = fit_limits(x_data, d.x_ticks.positions);
    d.y_limits = fit_limits(y_data, d.y_ticks.positions);
    return d;
}

std::optional<ChartsDescription> describe_charts(const std::vector<ZarvoData>& samples,
                                                 const std::vector<std::int64_t>& line, double time_period,
                                                 int legend_font_size, std::int64_t step_x)
{
    if (samples.empty())
        return std::nullopt;
    ChartsDescription figure;
    // Only the first marker index is kept.
    if (!line.empty())
        figure.line.push_back(line.front());
    // Outside the try, so a bad time period throws out of this function instead of landing in
    // `failure`.
    figure.window = place_window(samples.size(), time_period);
    figure.series = window_series(samples, figure.window);
    for (const Chart chart : all_charts) {
        try {
            // A ValueError stops the pass here, keeps the charts already described and records
            // why; later charts are not tried.
            figure.charts.push_back(describe_chart(chart, chart_series(chart, figure.series), figure.window,
                                                   figure.line, legend_font_size, step_x));
        } catch (const ValueError& error) {
            figure.failure = error;
            break;
        }
    }
    return figure;
}

}  // namespace zarvo
