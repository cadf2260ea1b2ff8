#include "zarvo_graph_window.h"

#include "Common/error_log.h"
#include "Common/paths.h"
#include "Common/platform.h"
#include "Common/zarvo_helper.h"
#include "Data/errors.h"
#include "Data/utf8.h"
#include "icon.h"
#include "window_title.h"
#include "marker_controls.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <chrono>
#include <thread>

namespace zarvo {
namespace {

QFrame* separator(QFrame::Shape shape, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A bordered push button in the style of the tool's other buttons.
QPushButton* ridge_button(const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setStyleSheet("QPushButton { border: 2px ridge #a0a0a0; padding: 2px 4px; }"
                          "QPushButton:pressed { border-style: groove; }");
    return button;
}

// The chart canvas's own vertical bar, never shown. The bar beside the page
// follows its range and position through signals and takes over its page and
// line steps here, as Qt has no signal for them: its knob then shows how much
// of the figure is in view, and a click in its trough moves a page.
class ViewScrollBar : public QScrollBar {
public:
    explicit ViewScrollBar(QScrollBar* beside) : QScrollBar(Qt::Vertical), beside_(beside) {}

protected:
    void sliderChange(SliderChange change) override
    {
        QScrollBar::sliderChange(change);
        if (change == SliderStepsChange && beside_) {
            beside_->setPageStep(pageStep());
            beside_->setSingleStep(singleStep());
        }
    }

private:
    QPointer<QScrollBar> beside_;
};

int characters_wide(const QWidget* widget, int characters)
{
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * characters + 8;
}

}  // namespace

double steady_seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ZarvoGraphWindow::ZarvoGraphWindow(WindowOptions options)
    : font_name_Arial(is_windows() ? QString("Arial")
                                   : QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont).family()),
      csv_reader(get_temp_csv_dir()),
      adb(options.adb_location ? ADBManager(options.adb_location->first, options.adb_location->second)
                               : ADBManager()),
      options_(std::move(options))
{
    markers.read_from_app = options_.read_markers.value_or(read_markers_at_start());
    init();
}

ZarvoGraphWindow::~ZarvoGraphWindow()
{
    stop_workers();
    // Its reference reader, if one is under way, ends while the page is there.
    history_tab.reset();
    session_tab.reset();
    headset_panel.reset();
    delete root;
}

QFont ZarvoGraphWindow::label_font() const
{
    return QFont(font_name_Arial, font_size);
}

void ZarvoGraphWindow::init()
{
    root = new QWidget;
    if (is_windows()) {
        // The icon travels inside the program; the toolkit loads it from a file.
        const QString scratch = "tmp.ico";
        QFile file(scratch);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(QByteArray::fromBase64(img));
            file.close();
            root->setWindowIcon(QIcon(QPixmap(scratch)));
            QFile::remove(scratch);
        } else {
            set_log_text("cannot write the window icon to tmp.ico: " + file.errorString().toStdString());
        }
    }
    root->setWindowTitle(window_title);
    root->setFixedSize(1344, 768);

    tab_parent = new QTabWidget(root);
    tab_parent->setTabPosition(QTabWidget::North);
    tab_zarvo_first_tab = new QFrame(tab_parent);
    tab_zarvo_second_tab = new QFrame(tab_parent);
    zarvo_app_info = new QFrame(tab_zarvo_second_tab);
    zarvo_app_graph = new QFrame(tab_zarvo_second_tab);
    zarvo_app_graph_scollbar = new QScrollBar(Qt::Vertical, tab_zarvo_second_tab);

    auto* performance = new QHBoxLayout(tab_zarvo_second_tab);
    performance->setContentsMargins(0, 0, 0, 0);
    performance->setSpacing(0);
    performance->addWidget(zarvo_app_info, 0, Qt::AlignTop);
    performance->addSpacing(10);
    performance->addWidget(separator(QFrame::VLine, tab_zarvo_second_tab));
    // The separator's 10 pixels on its right and the chart area's on its left.
    performance->addSpacing(20);
    // The chart area starts at the top and its canvas takes the page's height.
    performance->addWidget(zarvo_app_graph, 1);
    performance->addSpacing(10);
    performance->addWidget(zarvo_app_graph_scollbar);

    {
        // No worker exists yet; the lock is taken all the same, as it is by
        // every removal the window makes (the adb manager's own removal before
        // an app query or an export runs without it).
        const std::scoped_lock guard(lock);
        delete_csv_files();
    }

    tab_parent->addTab(tab_zarvo_first_tab, "Device");
    tab_parent->addTab(tab_zarvo_second_tab, "Performance");
    // The review of the shown app's whole log comes third; the chart updater
    // keeps it in step.
    session_tab = std::make_unique<SessionTab>(tab_parent, incident_thresholds);
    session_tab->on_inspect = [this](const std::string& app, std::size_t sample, std::size_t sample_count) {
        inspect_sample(app, sample, sample_count);
    };
    session_tab->on_add_to_history = [this] { add_session_to_history(); };
    session_tab->on_rename_mark = [this](std::size_t index, const std::string& name) { markers.rename(index, name); };
    tab_parent->addTab(session_tab->page, "Session");
    // The sessions kept from earlier runs; a double-click opens one as the
    // Session tab's reference.
    history_tab = std::make_unique<HistoryTab>(tab_parent);
    history_tab->on_open_log = [this](const std::filesystem::path& log) {
        session_tab->open_reference(log);
        tab_parent->setCurrentWidget(session_tab->page);
    };
    tab_parent->addTab(history_tab->page, "History");

    const std::filesystem::path image_file =
        is_windows() ? std::filesystem::current_path() / "zarvo_tools" / "refresh.png"
                     : (refresh_image_path = executable_dir() / "refresh.png");
    if (!refresh_image.load(QString::fromStdString(path_to_utf8(image_file)), "PNG"))
        set_log_text("cannot load the refresh image " + path_to_utf8(image_file) +
                     "; the refresh button shows no picture");

    QObject::connect(tab_parent, &QTabWidget::currentChanged, root, [this](int index) { on_tab_changed(index); });
    tab_parent->setCurrentIndex(1);
    create_chart_area();
    draw();

    auto* fill = new QHBoxLayout(root);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(tab_parent);
    root->show();

    if (options_.run_event_loop)
        QApplication::exec();
}

void ZarvoGraphWindow::on_tab_changed(int index)
{
    const QString caption = tab_parent->tabText(index);
    if (caption == "Device")
        current_select_tab = 1;
    else if (caption == "Performance")
        current_select_tab = 2;
    else if (caption == "History")
        history_tab->refresh();
}

void ZarvoGraphWindow::create_chart_area()
{
    figure = new QCustomPlot;
    setup_figure(figure);

    continue_button = ridge_button("Live", zarvo_app_graph);
    continue_button->setFixedWidth(characters_wide(continue_button, 20));
    QObject::connect(continue_button, &QPushButton::clicked, root, [this] { continue_button_callback(); });

    auto* period_label = new QLabel("Time Period", zarvo_app_graph);

    time_period = new QSlider(Qt::Horizontal, zarvo_app_graph);
    time_period->setRange(0, 10);  // tenths of the time period
    time_period->setSingleStep(1);
    time_period->setPageStep(1);
    time_period->setFixedWidth(100);
    time_period->setStyleSheet("QSlider::handle:horizontal { width: 10px; background: #a0a0a0; margin: -4px 0; }"
                               "QSlider::groove:horizontal { height: 6px; background: #d8d8d8; }");
    QObject::connect(time_period, &QSlider::valueChanged, root, [this](int tenths) {
        time_period_callback(QString::number(tenths / 10.0, 'f', 1));
    });
    {
        const QSignalBlocker quiet(time_period);
        time_period->setValue(10);
    }

    get_csv_file_button = ridge_button("Export CSV", zarvo_app_graph);
    get_csv_file_button->setFixedWidth(characters_wide(get_csv_file_button, 20));
    QObject::connect(get_csv_file_button, &QPushButton::clicked, root, [this] { export_csv_files(); });

    canvas = new QScrollArea(zarvo_app_graph);
    const int width = is_windows() ? 1000 : 1300;
    const int region_bottom = is_windows() ? 1500 : 1200;
    // The scroll region holds the figure at its top. With no horizontal
    // scrolling, the figure takes the view's visible width up to `width`, so
    // that the right-hand charts, their legends and multipliers stay in view.
    auto* region = new QWidget;
    region->setFixedHeight(region_bottom);
    region->setMaximumWidth(width);
    auto* stack = new QVBoxLayout(region);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    figure->setFixedHeight(1100);
    stack->addWidget(figure);
    stack->addStretch(1);
    canvas->setWidget(region);
    canvas->setWidgetResizable(true);
    canvas->setFrameShape(QFrame::NoFrame);
    canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas->setMaximumWidth(width);
    // The view and the scrollbar beside the page follow each other.
    canvas->setVerticalScrollBar(new ViewScrollBar(zarvo_app_graph_scollbar));
    QScrollBar* view = canvas->verticalScrollBar();
    QObject::connect(view, &QScrollBar::rangeChanged, zarvo_app_graph_scollbar, &QScrollBar::setRange);
    QObject::connect(view, &QScrollBar::valueChanged, zarvo_app_graph_scollbar, &QScrollBar::setValue);
    QObject::connect(zarvo_app_graph_scollbar, &QScrollBar::valueChanged, view, &QScrollBar::setValue);

    graph = std::make_unique<ZarvoGraph>(figure);
    QObject::connect(figure, &QCustomPlot::mousePress, root, [this](QMouseEvent* event) { zarvo_graph_click(event); });

    auto* grid = new QGridLayout(zarvo_app_graph);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(continue_button, 0, 0, Qt::AlignCenter);
    period_label->setContentsMargins(1, 0, 1, 0);
    grid->addWidget(period_label, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(time_period, 0, 1, Qt::AlignCenter);
    // Room for the caption beside the slider that shares its cell.
    grid->setColumnMinimumWidth(1, 2 * (period_label->sizeHint().width() + 2) + time_period->width());
    grid->addWidget(get_csv_file_button, 0, 2, Qt::AlignCenter);
    add_marker_controls(*this, *grid, 3);
    log_problem_label = new QLabel(zarvo_app_graph);
    log_problem_label->setWordWrap(true);
    log_problem_label->setTextFormat(Qt::PlainText);
    log_problem_label->setStyleSheet("QLabel { background: #fff4ce; color: #5c3c00; border: 1px solid #e0b252;"
                                     " padding: 4px 8px; }");
    log_problem_label->hide();
    grid->addWidget(log_problem_label, 1, 0, 1, 4);
    grid->addWidget(canvas, 2, 0, 1, 4);
    grid->setRowStretch(2, 1);
}

int ZarvoGraphWindow::get_zarvo_app_info_next_row_index(int step)
{
    get_zarvo_app_info_row_index += step;
    return get_zarvo_app_info_row_index;
}

void ZarvoGraphWindow::draw()
{
    const QFont font = label_font();
    auto make_label = [&font](const QString& text, QWidget* parent) {
        auto* label = new QLabel(text, parent);
        label->setFont(font);
        // The values come from the headset and its logs: never markup.
        label->setTextFormat(Qt::PlainText);
        return label;
    };

    // Device tab.
    auto* device = new QGridLayout(tab_zarvo_first_tab);
    // The labels' own 1 and 2 pixels are the only space round them.
    device->setContentsMargins(0, 0, 0, 0);
    device->setSpacing(0);
    device->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    const ZarvoDevice& record = get_device();
    device_name_lable = make_label(QString::fromStdString(record.device_name.get()), tab_zarvo_first_tab);
    device_connect_lable = make_label(QString::fromStdString(to_string(record.device_connect_status)),
                                      tab_zarvo_first_tab);
    device_serial_number_lable =
        make_label(QString::fromStdString(record.device_serial_number.get()), tab_zarvo_first_tab);
    device_system_version_lable =
        make_label(QString::fromStdString(record.device_system_version.get()), tab_zarvo_first_tab);
    const std::pair<const char*, QLabel*> device_rows[] = {
        {"Name: ", device_name_lable},
        {"Status: ", device_connect_lable},
        {"Serial Number: ", device_serial_number_lable},
        {"System Version: ", device_system_version_lable},
        {"Zarvo Performance tools version: ",
         make_label(QString::fromStdString(record.tools_version), tab_zarvo_first_tab)},
    };
    int device_row = 0;
    for (const auto& [caption, value] : device_rows) {
        for (QLabel* label : {make_label(caption, tab_zarvo_first_tab), value}) {
            label->setContentsMargins(1, 2, 1, 2);
            device->addWidget(label, device_row, label == value ? 1 : 0, Qt::AlignLeft);
        }
        ++device_row;
    }
    headset_panel = std::make_unique<HeadsetPanel>(tab_zarvo_first_tab, device, device_row, font, adb.adb);

    // App info panel.
    auto* info = new QGridLayout(zarvo_app_info);
    // The panel takes the size its labels need, as it would anyway. Held
    // fixed, a new value that leaves that size as it was stops at the panel:
    // it does not lay out and repaint the whole window, every second.
    info->setSizeConstraint(QLayout::SetFixedSize);
    info->setContentsMargins(0, 0, 0, 0);
    info->setHorizontalSpacing(0);
    info->setVerticalSpacing(0);
    auto add_separator = [&](int step) {
        auto* line = separator(QFrame::HLine, zarvo_app_info);
        line->setContentsMargins(0, 5, 0, 5);
        line->setMinimumHeight(11);
        info->addWidget(line, get_zarvo_app_info_next_row_index(step), 0, 1, 2);
    };
    auto add_header = [&](QLabel* header) {
        header->setFont(font);
        info->addWidget(header, get_zarvo_app_info_next_row_index(1), 0, Qt::AlignLeft);
    };
    auto add_value_row = [&](const char* caption) {
        QLabel* indented = make_label(caption, zarvo_app_info);
        indented->setContentsMargins(10, 0, 10, 0);
        info->addWidget(indented, get_zarvo_app_info_next_row_index(1), 0, Qt::AlignLeft);
        QLabel* value = make_label({}, zarvo_app_info);
        info->addWidget(value, get_zarvo_app_info_row_index, 1, Qt::AlignLeft);
        return value;
    };

    add_separator(1);
    info->addWidget(make_label("Select Application", zarvo_app_info), get_zarvo_app_info_next_row_index(1), 0,
                    Qt::AlignCenter);

    combox = new QComboBox(zarvo_app_info);
    // Read-only: the user can only choose an entry, while the program can
    // show any text, also one that is not (or no longer) in the list.
    combox->setEditable(true);
    combox->lineEdit()->setReadOnly(true);
    combox->setInsertPolicy(QComboBox::NoInsert);
    // Twenty characters wide, and 10 pixels more on each side.
    combox->setMinimumWidth(characters_wide(combox, 20) + 20);
    QObject::connect(combox, &QComboBox::activated, root, [this](int index) { combox_callback(index); });
    // The user's choices reach shown_app here; set_combo_values and
    // set_combo_text quiet this signal and set it once they are done.
    QObject::connect(combox->lineEdit(), &QLineEdit::textChanged, root,
                     [this](const QString& text) { shown_app.set(text.toStdString()); });
    info->addWidget(combox, get_zarvo_app_info_next_row_index(1), 0, Qt::AlignCenter);

    get_csv_file_button = ridge_button({}, zarvo_app_info);
    get_csv_file_button->setIcon(QIcon(refresh_image));
    get_csv_file_button->setIconSize(QSize(16, 16));
    get_csv_file_button->setFixedWidth(20);
    get_csv_file_button->setToolTip("Discard the local copies of the logs");
    QObject::connect(get_csv_file_button, &QPushButton::clicked, root, [this] { refresh_csv(); });
    info->addWidget(get_csv_file_button, get_zarvo_app_info_row_index, 1, Qt::AlignCenter);

    add_separator(2);  // row 3 stays empty
    sdk_version_label = make_label({}, zarvo_app_info);
    add_header(sdk_version_label);
    // A caption with no value label is a header.
    const std::pair<const char*, QLabel**> panel[] = {
        {"Frame", nullptr},
        {"FPS", &fps_label},
        {"Display Refresh Rate", &display_refresh_rate_label},
        {"Invalid Frame", &invalid_frame_label},
        {"CPU", nullptr},
        {"Level", &cpu_level_label},
        {"Utilization (%)", &cpu_utilization_label},
        {"Temperature (\u2103)", &cpu_temperature_label},
        {"GPU", nullptr},
        {"Level", &gpu_level_label},
        {"Utilization (%)", &gpu_utilization_label},
        {"Temperature (\u2103)", &gpu_temperature_label},
        {"Config", nullptr},
        {"EyeBuffer Width", &eyebuffer_width_label},
        {"EyeBuffer Height", &eyebuffer_height_label},
        {"SinglePass", &single_pass_label},
        {"Foveation Level", &foveation_level_label},
        {"Timings", nullptr},
        {"Frame Time (ms)", &frame_time_label},
        {"System Renderer Time (ms)", &system_renderer_time_label},
        {"CPU Frame Time (ms)", &cpu_renderer_time_label},
        {"Memory", nullptr},
        {"Used Memory (MB)", &used_memory_label},
        {"Available Memory (MB)", &available_memory_label},
    };
    for (const auto& [caption, value] : panel) {
        if (value)
            *value = add_value_row(caption);
        else
            add_header(make_label(caption, zarvo_app_info));
    }

    // Below the panel's rows, whose count stays as it was.
    auto* below = separator(QFrame::HLine, zarvo_app_info);
    below->setContentsMargins(0, 5, 0, 5);
    below->setMinimumHeight(11);
    info->addWidget(below, get_zarvo_app_info_row_index + 1, 0, 1, 2);
    info->addWidget(screens.make_controls(zarvo_app_info), get_zarvo_app_info_row_index + 2, 0, 1, 2, Qt::AlignLeft);

    if (options_.start_workers) {
        device_poller.start();
        chart_updater.start();
        screens.start();
    }
}

void ZarvoGraphWindow::update_device_status()
{
    device_poller.update_device_status();
}

void ZarvoGraphWindow::update_graph()
{
    chart_updater.update_graph();
}

void ZarvoGraphWindow::update_device()
{
    device_poller.update_device();
}

void ZarvoGraphWindow::stop_workers()
{
    screens.stop();
    device_poller.thread().request_stop();
    chart_updater.thread().request_stop();
    // Keep serving the workers' hand-offs while they notice and end.
    while (!device_poller.thread().finished() || !chart_updater.thread().finished() || live_workers_ > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace zarvo
