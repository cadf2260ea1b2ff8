/*
 * Draws the chart panel in one pass. update asks describe_charts for a single description of the
 * window, copies its series, window bounds and marker list into the panel's fields, and keeps the
 * per-chart descriptions or the failure. The five update_* methods then draw those charts one by
 * one through draw.
 */
#include "Graph/zarvo_graph.h"

#include "Common/error_log.h"

#include <exception>
#include <utility>

namespace zarvo {

ZarvoGraph::ZarvoGraph(QCustomPlot* canvas) : canvas(canvas) {}

void ZarvoGraph::update(const std::vector<ZarvoData>& csv_datas, const std::vector<std::int64_t>& line,
                        double time_period)
{
    // Any exception, including the stored failure that draw rethrows, stops here and is logged, so
    // update itself does not throw.
    try {
        // `line` may be this panel's own list: it is read here, before the
        // fields change.
        std::optional<ChartsDescription> figure =
            describe_charts(csv_datas, line, time_period, legend_font_size, step_x);
        // With no description the figure is cleared and every field keeps its earlier value.
        if (!figure) {
            clear_figure(canvas);
            return;
        }
        this->line = std::move(figure->line);
        begin_x = figure->window.begin_x;
        end_x = figure->window.end_x;
        // This assigns only the ChartSeries base part, the window's series, leaving canvas and the
        // other panel fields alone.
        static_cast<ChartSeries&>(*this) = std::move(figure->series);
        charts_ = std::move(figure->charts);
        failure_ = std::move(figure->failure);

        update_fps();
        update_memory();
        update_utilization();
        update_temperature();
        update_renderer_times();
    } catch (const std::exception& error) {
        set_log_text(error_report(error));
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
    }
}

// Forwards to the span-based get_max_value in the zarvo namespace.
double ZarvoGraph::get_max_value(const std::vector<double>& data)
{
    return zarvo::get_max_value(std::span<const double>(data));
}

void ZarvoGraph::update_fps()
{
    draw(Chart::fps);
}

void ZarvoGraph::update_memory()
{
    draw(Chart::memory);
}

void ZarvoGraph::update_utilization()
{
    draw(Chart::utilization);
}

void ZarvoGraph::update_temperature()
{
    draw(Chart::temperature);
}

void ZarvoGraph::update_renderer_times()
{
    draw(Chart::renderer_times);
}

void ZarvoGraph::draw(Chart chart)
{
    // charts_ is indexed by the Chart value. An index past its end means that chart was not
    // described. If a failure was kept, it is thrown and ends the pass, so charts drawn later in
    // update's order are skipped. With neither, nothing is drawn.
    const auto at = static_cast<std::size_t>(chart);
    if (at < charts_.size())
        draw_chart(canvas, charts_[at]);
    else if (failure_)
        throw *failure_;
}

}  // namespace zarvo
