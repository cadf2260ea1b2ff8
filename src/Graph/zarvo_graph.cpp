#include "Graph/zarvo_graph.h"

#include "Common/error_log.h"

#include <exception>
#include <utility>

namespace zarvo {

ZarvoGraph::ZarvoGraph(QCustomPlot* canvas) : canvas(canvas) {}

void ZarvoGraph::update(const std::vector<ZarvoData>& csv_datas, const std::vector<std::int64_t>& line,
                        double time_period)
{
    try {
        // `line` may be this panel's own list: it is read here, before the
        // fields change.
        std::optional<ChartsDescription> figure =
            describe_charts(csv_datas, line, time_period, legend_font_size, step_x);
        if (!figure) {
            clear_figure(canvas);
            return;
        }
        this->line = std::move(figure->line);
        begin_x = figure->window.begin_x;
        end_x = figure->window.end_x;
        ChartSeries& series = figure->series;
        fps_data = std::move(series.fps_data);
        used_memory_data = std::move(series.used_memory_data);
        available_memory_data = std::move(series.available_memory_data);
        cpu_utilization_data = std::move(series.cpu_utilization_data);
        gpu_utilization_data = std::move(series.gpu_utilization_data);
        cpu_temperature_data = std::move(series.cpu_temperature_data);
        gpu_temperature_date = std::move(series.gpu_temperature_date);
        frame_times_data = std::move(series.frame_times_data);
        system_renderer_times_data = std::move(series.system_renderer_times_data);
        cpu_renderer_times_data = std::move(series.cpu_renderer_times_data);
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
    const auto at = static_cast<std::size_t>(chart);
    if (at < charts_.size())
        draw_chart(canvas, charts_[at]);
    else if (failure_)
        throw *failure_;
}

}  // namespace zarvo
