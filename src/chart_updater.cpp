// The chart updater and the view modes: live (the newest samples, re-read
// once a second) and inspect (frozen samples, a marked sample).

#include "zarvo_graph_window.h"

#include "Common/error_log.h"
#include "Common/errors.h"
#include "Common/failure_filter.h"
#include "Common/ui_thread.h"
#include "value_text.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <qcustomplot.h>

#include <chrono>
#include <thread>

namespace zarvo {

void ZarvoGraphWindow::update_graph()
{
    FailureFilter failures;
    while (!stopping_) {
        try {
            // Most passes only redraw; a run of failed re-reads is one run.
            if (chart_pass())
                failures.clear();
        } catch (...) {
            // The screen keeps what it shows; a failed re-read is tried again
            // at the next one-second re-read.
            failures.report(std::current_exception());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool ZarvoGraphWindow::chart_pass()
{
    if (names.get()->empty()) {
        csv_datas.clear();
        show_samples(-1, ZarvoData{});
        return false;
    }
    if (click_graph && !csv_datas.empty()) {
        const auto count = static_cast<std::int64_t>(csv_datas.size());
        const std::int64_t index = graph_select_index;
        const std::int64_t marker = index < count ? index : count - 1;
        show_samples(marker, csv_datas[static_cast<std::size_t>(marker)]);
        return false;
    }
    const std::string app = shown_app_.get();
    if (app.empty())
        return false;
    bool reread = false;
    if (const double now = steady_seconds(); now - start_update_file_time > 1.0) {
        start_update_file_time = now;
        std::vector<ZarvoData> samples;
        {
            const std::scoped_lock guard(lock);
            samples = csv_reader.read_file(app);
        }
        if (samples != csv_datas) {
            csv_datas = std::move(samples);
            ++samples_generation_;
        }
        reread = true;
    }
    if (!csv_datas.empty())
        show_samples(-1, csv_datas.back());
    return reread;
}

void ZarvoGraphWindow::show_samples(std::int64_t marker, const ZarvoData& shown)
{
    // A pass that would draw exactly what is on screen is skipped: same
    // samples, window, marker and values.
    const double period = time_perid;
    std::string state = csv_datas.empty() ? std::string("empty")
                                          : std::to_string(samples_generation_) + '/' + std::to_string(period) +
                                                '/' + std::to_string(marker);
    if (state == on_screen_)
        return;
    const std::vector<std::int64_t> line = marker < 0 ? std::vector<std::int64_t>{} : std::vector{marker};
    const bool shown_now = run_on_ui_thread([&] {
        graph->update(csv_datas, line, period);
        update_item(shown);
    });
    if (shown_now)
        on_screen_ = std::move(state);
}

void ZarvoGraphWindow::update_item(const ZarvoData& data)
{
    auto set = [](QLabel* label, const std::string& text) { label->setText(QString::fromStdString(text)); };
    set(sdk_version_label, "SDK Version : " + data.sdk_version);
    set(fps_label, value_text(data.fps));
    set(display_refresh_rate_label, value_text(data.display_refresh_rate));
    set(invalid_frame_label, value_text(data.invalid_frame));
    set(cpu_level_label, value_text(data.cpu_level));
    set(cpu_utilization_label, value_text(data.cpu_utilization));
    set(cpu_temperature_label, value_text(data.cpu_temperature));
    set(gpu_level_label, value_text(data.gup_level));
    set(gpu_utilization_label, value_text(data.gpu_utilization));
    set(gpu_temperature_label, value_text(data.gpu_temperature));
    set(eyebuffer_width_label, value_text(data.eyebuffer_width));
    set(eyebuffer_height_label, value_text(data.eyebuffer_height));
    set(single_pass_label, value_text(data.single_pass));
    set(foveation_level_label, value_text(data.foveation_level));
    set(frame_time_label, value_text(data.frameTime));
    set(system_renderer_time_label, value_text(data.system_render_time));
    set(cpu_renderer_time_label, value_text(data.cpu_renderer_time));
    set(used_memory_label, value_text(data.used_memory));
    set(available_memory_label, value_text(data.available_memory));
    figure->replot();
}

void ZarvoGraphWindow::zarvo_graph_click(QMouseEvent* event)
{
    try {
        const ChartPress press = chart_press_at(*figure, *event);
        if (press.button != Qt::LeftButton || !press.x)
            return;
        const double x = *press.x;
        if (x < static_cast<double>(graph->begin_x) || x > static_cast<double>(graph->end_x))
            return;
        graph_select_index = static_cast<std::int64_t>(x);  // the integer part
        click_graph = true;                                  // only after the index is in place
    } catch (...) {
        set_log_text(error_report(std::current_exception()));
    }
}

void ZarvoGraphWindow::continue_button_callback()
{
    time_period->setValue(time_period->maximum());
    time_perid = 1.0;
    click_graph = false;
}

void ZarvoGraphWindow::time_period_callback(const QString& value)
{
    time_perid = value.toDouble();
    click_graph = false;
}

void ZarvoGraphWindow::combox_callback(int /*index*/)
{
    click_graph = false;
}

}  // namespace zarvo
