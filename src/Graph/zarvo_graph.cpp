#include "Graph/zarvo_graph.h"

#include "Common/error_log.h"
#include "Common/errors.h"

#include <exception>
#include <optional>
#include <utility>

namespace zarvo {

ZarvoGraph::ZarvoGraph(QCustomPlot* canvas) : canvas(canvas) {}

void ZarvoGraph::update(const std::vector<ZarvoData>& csv_datas, const std::vector<std::int64_t>& line,
                        double time_period)
{
    try {
        if (csv_datas.empty()) {
            clear_figure(canvas);
            return;
        }
        // `line` may be this panel's own list: take the index before clearing.
        const std::optional<std::int64_t> marked =
            line.empty() ? std::nullopt : std::optional<std::int64_t>(line.front());
        this->line.clear();
        if (marked)
            this->line.push_back(*marked);

        const SampleWindow window = place_window(csv_datas.size(), time_period);
        ChartSeries series = window_series(csv_datas, window);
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
        begin_x = window.begin_x;
        end_x = window.end_x;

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
    draw(Chart::fps, {fps_data});
}

void ZarvoGraph::update_memory()
{
    draw(Chart::memory, {used_memory_data, available_memory_data});
}

void ZarvoGraph::update_utilization()
{
    draw(Chart::utilization, {cpu_utilization_data, gpu_utilization_data});
}

void ZarvoGraph::update_temperature()
{
    draw(Chart::temperature, {cpu_temperature_data, gpu_temperature_date});
}

void ZarvoGraph::update_renderer_times()
{
    draw(Chart::renderer_times, {frame_times_data, system_renderer_times_data, cpu_renderer_times_data});
}

void ZarvoGraph::draw(Chart chart, std::initializer_list<std::span<const double>> series)
{
    const SampleWindow window{begin_x, end_x};
    draw_chart(canvas, describe_chart(chart, std::span(series.begin(), series.size()), window, line,
                                      legend_font_size, step_x));
}

}  // namespace zarvo
