#pragma once
// The main window: the Device and Performance tabs, the chart area, and the
// two workers that keep them live.

#include "Common/adb_manager.h"
#include "Common/shared_value.h"
#include "Data/csv_reader.h"
#include "Data/session_incidents.h"
#include "Data/zarvo_data.h"
#include "Graph/zarvo_graph.h"
#include "chart_updater.h"
#include "device_poller.h"
#include "headset_panel.h"
#include "HistoryTab/history_tab.h"
#include "marker_keeper.h"
#include "Session/session_tab.h"
#include "shown_app.h"
#include "window_screens.h"

#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QFrame;
class QLabel;
class QMouseEvent;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QSlider;
class QTabWidget;
class QWidget;

namespace zarvo {

struct WindowOptions {
    // The program runs the event loop inside the constructor; tests drive it.
    bool run_event_loop = true;
    // Whether draw() starts the device poller and the chart updater.
    bool start_workers = true;
    // Where adb and the companion app's package are; the platform's rule when unset.
    std::optional<std::pair<std::string, std::filesystem::path>> adb_location;
    // "Read markers from the app" at start; unset: as the program's options say.
    std::optional<bool> read_markers;
};

// The window owns the state its parts share (the lock, the view-mode
// fields, the app list, the log reader, adb, the widgets); each worker owns
// its own state and thread.
class ZarvoGraphWindow {
public:
    explicit ZarvoGraphWindow(WindowOptions options = {});
    ~ZarvoGraphWindow();
    ZarvoGraphWindow(const ZarvoGraphWindow&) = delete;
    ZarvoGraphWindow& operator=(const ZarvoGraphWindow&) = delete;

    void init();
    void on_tab_changed(int index);
    void create_chart_area();
    void time_period_callback(const QString& value);
    void continue_button_callback();
    void refresh_csv();
    void refresh_csv_thread();
    void export_csv_files();
    void zarvo_graph_click(QMouseEvent* event);
    int get_zarvo_app_info_next_row_index(int step);
    void draw();
    // Kept on the window because its interface names it; the device poller
    // does the work.
    void update_device_status();
    void update_item(const ZarvoData& data);
    // The loops of the chart updater and of the device poller, kept on the
    // window because its interface names them; they forward to the workers.
    void update_graph();
    void update_device();
    void combox_callback(int index);

    // The app combo box's list and shown text, set on the UI thread without
    // running the selection handler; the device poller hands them over. The
    // entry named by the shown text, when the list has one, is the current
    // one, and shown_app takes only the text shown once the change is done.
    void set_combo_values(const QStringList& values);
    void set_combo_text(const QString& text);

    // The Session tab's jump to an incident: the Performance tab in the
    // inspect view with the marker on `sample`, in a chart window placed for
    // a list of `sample_count` samples so that it shows the sample. Nothing
    // happens when the Performance tab has turned to another app meanwhile.
    void inspect_sample(const std::string& app, std::size_t sample, std::size_t sample_count);
    // "Add to history" on the Session tab: the shown session, with a copy of
    // its log kept beside the history, added off the UI thread.
    void add_session_to_history();
    // After an export, with "Add every exported session" ticked: the exported logs.
    void add_exported_to_history();
    // The Performance tab's notice of a log that cannot be read; "" hides it.
    void show_log_problem(const std::string& text);

    // Shared state, in the order the constructor sets it. The samples, the
    // poller's last selection and the two pass times belong to the workers
    // (device_poller, chart_updater).
    const int font_size = 12;
    int get_zarvo_app_info_row_index = -1;
    std::mutex lock;  // guards the temporary CSV directory and csv_reader
    std::atomic<bool> click_graph{false};
    std::atomic<std::int64_t> graph_select_index{0};
    // The app list; only ever replaced whole by a new list.
    SharedValue<std::shared_ptr<const std::vector<std::string>>> names{
        std::make_shared<const std::vector<std::string>>()};
    std::atomic<double> time_perid{1.0};
    std::atomic<int> current_select_tab{1};
    QString font_name_Arial;
    CSVReader csv_reader;
    ADBManager adb;
    // The combo box's shown text as the chart updater reads it.
    ShownApp shown_app;
    // Set by the Session tab's spin boxes; the chart updater finds the
    // incidents with them.
    SharedValue<IncidentThresholds> incident_thresholds;

    // Widgets, in the order they are made.
    QWidget* root = nullptr;
    QTabWidget* tab_parent = nullptr;
    QFrame* tab_zarvo_first_tab = nullptr;
    QFrame* tab_zarvo_second_tab = nullptr;
    QFrame* zarvo_app_info = nullptr;
    QFrame* zarvo_app_graph = nullptr;
    QScrollBar* zarvo_app_graph_scollbar = nullptr;
    std::filesystem::path refresh_image_path;
    QPixmap refresh_image;
    QCustomPlot* figure = nullptr;
    QPushButton* continue_button = nullptr;
    QSlider* time_period = nullptr;
    QPushButton* get_csv_file_button = nullptr;
    QScrollArea* canvas = nullptr;
    // Above the charts while the shown app's newest log cannot be read.
    QLabel* log_problem_label = nullptr;
    std::unique_ptr<ZarvoGraph> graph;
    QLabel* device_name_lable = nullptr;
    QLabel* device_connect_lable = nullptr;
    QLabel* device_serial_number_lable = nullptr;
    QLabel* device_system_version_lable = nullptr;
    QComboBox* combox = nullptr;
    QLabel* sdk_version_label = nullptr;
    QLabel* fps_label = nullptr;
    QLabel* display_refresh_rate_label = nullptr;
    QLabel* invalid_frame_label = nullptr;
    QLabel* cpu_level_label = nullptr;
    QLabel* cpu_utilization_label = nullptr;
    QLabel* cpu_temperature_label = nullptr;
    QLabel* gpu_level_label = nullptr;
    QLabel* gpu_utilization_label = nullptr;
    QLabel* gpu_temperature_label = nullptr;
    QLabel* eyebuffer_width_label = nullptr;
    QLabel* eyebuffer_height_label = nullptr;
    QLabel* single_pass_label = nullptr;
    QLabel* foveation_level_label = nullptr;
    QLabel* frame_time_label = nullptr;
    QLabel* system_renderer_time_label = nullptr;
    QLabel* cpu_renderer_time_label = nullptr;
    QLabel* used_memory_label = nullptr;
    QLabel* available_memory_label = nullptr;
    // The third tab, after Device and Performance.
    std::unique_ptr<SessionTab> session_tab;
    std::unique_ptr<HistoryTab> history_tab;
    // The Device tab's rows below the headset's figures: the Headset list and
    // the Wi-Fi buttons.
    std::unique_ptr<HeadsetPanel> headset_panel;

    // When the device poller's last pull ended, on steady_seconds(); written
    // and read under the lock. The pull itself is the pass's last, short step.
    double pull_ended = 0;
    // The pictures of the headset's screen, on a worker of their own.
    WindowScreens screens{*this};
    // The markers of the log on screen; the poller reads the app's.
    MarkerKeeper markers;
    // "Read markers from the app" and "Mark" on the Performance tab.
    QCheckBox* read_markers_box = nullptr;
    QPushButton* mark_button = nullptr;

    // The two workers with their state and their threads, started by draw.
    DevicePoller device_poller{*this};
    ChartUpdater chart_updater{*this};

private:
    QFont label_font() const;
    // Shows `text` in the combo box, whose signals the caller has blocked.
    void show_combo_text(const QString& text);
    void stop_workers();

    WindowOptions options_;
    // Refresh workers still running; a destroyed window waits for them.
    std::atomic<int> live_workers_{0};
};

// Seconds on the steady clock that times the workers' passes.
double steady_seconds();

}  // namespace zarvo
