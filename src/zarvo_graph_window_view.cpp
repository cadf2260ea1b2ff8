// The window's side of the live view, all on the UI thread: the value labels
// and the app combo box that the workers hand over, and the handlers that
// switch between the live view and the inspect view.

#include "zarvo_graph_window.h"

#include "Common/error_log.h"
#include "Data/errors.h"
#include "Graph/chart_layout.h"
#include "plain_text.h"
#include "value_text.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <qcustomplot.h>

namespace zarvo {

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

// An unchanged list leaves an open drop-down alone.
void ZarvoGraphWindow::set_combo_values(const QStringList& values)
{
    QStringList current;
    for (int i = 0; i < combox->count(); ++i)
        current << combox->itemText(i);
    if (current == values)
        return;
    // Rebuilding the list passes the text field through "" and the first
    // entry; its own signals are quiet too, so no reader sees those.
    const QSignalBlocker quiet(combox);
    const QSignalBlocker quiet_text(combox->lineEdit());
    const QString shown = combox->currentText();
    combox->clear();
    combox->addItems(values);
    show_combo_text(shown);
}

void ZarvoGraphWindow::set_combo_text(const QString& text)
{
    const QSignalBlocker quiet(combox);
    const QSignalBlocker quiet_text(combox->lineEdit());
    show_combo_text(text);
}

void ZarvoGraphWindow::show_combo_text(const QString& text)
{
    // The drop-down, the arrow keys and the wheel start from the current entry.
    combox->setCurrentIndex(combox->findText(text));
    combox->setEditText(text);
    shown_app.set(text.toStdString());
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

void ZarvoGraphWindow::inspect_sample(const std::string& app, std::size_t sample, std::size_t sample_count)
{
    if (shown_app.get() != app)
        return;
    const WindowJump jump = place_window_at(sample_count, sample);
    // The exact period places the window; the slider's steps are too coarse
    // for a long log, so it only shows the nearest one, without its handler,
    // which would return to the live view.
    time_perid = jump.time_period;
    {
        const QSignalBlocker quiet(time_period);
        time_period->setValue(jump.slider_tenths);
    }
    graph_select_index = static_cast<std::int64_t>(sample);
    click_graph = true;  // only after the index is in place, as a click does
    tab_parent->setCurrentWidget(tab_zarvo_second_tab);
}

void ZarvoGraphWindow::show_log_problem(const std::string& text)
{
    log_problem_label->setText(QString::fromStdString(text));
    log_problem_label->setToolTip(text.empty() ? QString() : plain_tool_tip(QString::fromStdString(text)));
    log_problem_label->setVisible(!text.empty());
}

void ZarvoGraphWindow::combox_callback(int /*index*/)
{
    click_graph = false;
}

}  // namespace zarvo
