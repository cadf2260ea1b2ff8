#pragma once
// The chart panel: draws the five performance charts of a 120-sample window
// into the figure of the chart canvas.

#include "Data/zarvo_data.h"
#include "Graph/chart_canvas.h"
#include "Graph/chart_layout.h"

#include <cstdint>
#include <optional>
#include <vector>

class QCustomPlot;

namespace zarvo {

// The ten series of the window (`fps_data` and the others) are the panel's
// own fields, as the last pass described them: hence the ChartSeries base.
class ZarvoGraph : public ChartSeries {
public:
    // Draws nothing; the window has set the figure up with setup_figure.
    explicit ZarvoGraph(QCustomPlot* canvas);

    // One drawing pass: the window of `csv_datas` chosen by `time_period`
    // (0 oldest, 1 newest), marked at the first index in `line` if any. The
    // pass is described once (describe_charts); the fields and the five
    // charts are taken from that description. An empty list clears the
    // figure and keeps every field. Never throws: a failure is logged and
    // ends the pass. The caller repaints the canvas.
    void update(const std::vector<ZarvoData>& csv_datas, const std::vector<std::int64_t>& line,
                double time_period);

    static double get_max_value(const std::vector<double>& data);

    // Each draws its chart as the last pass described it; a chart that pass
    // could not describe throws why. Before the first pass they draw nothing.
    void update_fps();
    void update_memory();
    void update_utilization();
    void update_temperature();
    void update_renderer_times();

    QCustomPlot* canvas;
    int legend_font_size = default_legend_font_size;
    int step_x = static_cast<int>(default_step_x);
    std::int64_t begin_x = 0;
    std::int64_t end_x = window_samples;
    std::vector<std::int64_t> line;

private:
    void draw(Chart chart);

    // The charts of the last pass with samples, and why the rest are missing.
    std::vector<ChartDescription> charts_;
    std::optional<ValueError> failure_;
};

}  // namespace zarvo
