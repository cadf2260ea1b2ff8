#pragma once
// The arithmetic of the five performance charts: where the sample window lies,
// which points each chart shows, its ticks and their labels, its axis limits,
// the marker and the legend. Nothing here touches a widget, so every number the
// charts show can be checked without a window.

#include "Data/errors.h"
#include "Data/zarvo_data.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarvo {

// Samples shown at once, and the default distance between x ticks.
inline constexpr std::int64_t window_samples = 120;
inline constexpr std::int64_t default_step_x = 15;
inline constexpr int default_legend_font_size = 9;

// Colours as 0xRRGGBB.
inline constexpr std::uint32_t face_colour = 0xB0C4DE;  // lightsteelblue
inline constexpr std::uint32_t edge_colour = 0x008000;  // green
inline constexpr std::uint32_t marker_colour = 0xFF0000;

// The five charts in drawing order; a chart's grid cell is its position + 1.
enum class Chart { fps, memory, utilization, temperature, renderer_times };
inline constexpr std::array<Chart, 5> all_charts = {Chart::fps, Chart::memory, Chart::utilization,
                                                    Chart::temperature, Chart::renderer_times};

enum class LegendCorner { lower_right, upper_left };

// The plotting area of one grid cell (1 to 6) as fractions of the figure,
// `top` counted from the figure's top edge. Tick and axis labels lie outside it.
struct CellArea {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};
CellArea cell_area(int cell);

// The x range of the window: samples begin_x up to begin_x + 119 (fewer when
// the log is shorter); end_x is begin_x + 121, the exclusive end of the x
// ticks and the last x a click may pick.
struct SampleWindow {
    std::int64_t begin_x = 0;
    std::int64_t end_x = window_samples;
    bool operator==(const SampleWindow&) const = default;
};

// Places the window in a log of `sample_count` samples; `time_period` runs
// from 0 (oldest samples) to 1 (newest). Throws ValueError for a time period
// outside 0 to 1.
SampleWindow place_window(std::size_t sample_count, double time_period);

// A time period that puts sample `sample` of a log of `sample_count` samples
// inside the window, centred where the log allows, with the window
// place_window gives for it and the nearest slider position.
struct WindowJump {
    double time_period = 1.0;
    SampleWindow window;
    int slider_tenths = 10;  // 0 to 10: the slider's step nearest to time_period
    bool operator==(const WindowJump&) const = default;
};

// Throws ValueError when `sample` does not lie in the log.
WindowJump place_window_at(std::size_t sample_count, std::size_t sample);

// The ten series over the window only: what lies outside it is never charted.
struct ChartSeries {
    std::vector<double> fps_data;
    std::vector<double> used_memory_data;
    std::vector<double> available_memory_data;
    std::vector<double> cpu_utilization_data;
    std::vector<double> gpu_utilization_data;
    std::vector<double> cpu_temperature_data;
    std::vector<double> gpu_temperature_date;
    std::vector<double> frame_times_data;
    std::vector<double> system_renderer_times_data;
    std::vector<double> cpu_renderer_times_data;
};
ChartSeries window_series(const std::vector<ZarvoData>& samples, const SampleWindow& window);

// The series of one chart, in drawing order.
std::vector<std::span<const double>> chart_series(Chart chart, const ChartSeries& series);

// The greatest element, never below 0; NaN never counts.
double get_max_value(std::span<const double> data);

// Tick positions with their label texts. When the largest tick reaches 1000
// every label is divided by one power of ten, shown once as `multiplier`
// ("×10³"); all labels share the fewest decimals that show each tick exactly.
struct AxisTicks {
    std::vector<double> positions;
    std::vector<std::string> labels;
    std::string multiplier;
    bool operator==(const AxisTicks&) const = default;
};
// `positions` are whole numbers of 0 or more in rising order.
AxisTicks label_ticks(const std::vector<std::int64_t>& positions);

struct AxisLimits {
    double lower = 0;
    double upper = 0;
    bool operator==(const AxisLimits&) const = default;
};

// The marker: a dashed line from (x, 0) to (x, top).
struct MarkerSegment {
    double x = 0;
    double top = 0;
    bool operator==(const MarkerSegment&) const = default;
};

// One series line; its points are (first_x + i, values[i]).
struct SeriesLine {
    std::string label;
    std::uint32_t colour = 0;
    std::vector<double> values;
};

struct ChartDescription {
    int cell = 0;
    std::string x_label;
    std::string y_label;
    double axis_maximum = 0;  // m: the greatest value, at least the chart's floor
    std::optional<MarkerSegment> marker;
    std::int64_t first_x = 0;
    std::vector<SeriesLine> series;
    LegendCorner legend_corner = LegendCorner::lower_right;
    int legend_font_size = default_legend_font_size;
    AxisTicks x_ticks;
    AxisTicks y_ticks;
    AxisLimits x_limits;
    AxisLimits y_limits;
};

// One chart from its series (in the order chart_series gives), the window and
// the marker list (only its first index counts). Throws ValueError when the
// axis maximum is not a finite number that ticks can be counted on.
ChartDescription describe_chart(Chart chart, std::span<const std::span<const double>> series,
                                const SampleWindow& window, std::span<const std::int64_t> line,
                                int legend_font_size = default_legend_font_size,
                                std::int64_t step_x = default_step_x);

struct ChartsDescription {
    SampleWindow window;
    std::vector<std::int64_t> line;
    ChartSeries series;
    // In drawing order, up to the first chart that cannot be described:
    // those before it can still be drawn. `failure` says why it cannot.
    std::vector<ChartDescription> charts;
    std::optional<ValueError> failure;
};

// The whole figure for one drawing pass; nothing when there are no samples
// (the figure is then cleared). Throws ValueError when the window cannot be
// placed (see place_window).
std::optional<ChartsDescription> describe_charts(const std::vector<ZarvoData>& samples,
                                                 const std::vector<std::int64_t>& line, double time_period,
                                                 int legend_font_size = default_legend_font_size,
                                                 std::int64_t step_x = default_step_x);

}  // namespace zarvo
