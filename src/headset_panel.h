#pragma once
// The Device tab's headset rows: the "Headset" list of the Android devices
// adb reports, from which the user picks the one the tool talks to, and the
// Wi-Fi buttons. adb runs on the panel's serial worker, never on the UI
// thread and never in the device poller's pass; a chosen Wi-Fi headset that
// went away is connected again meanwhile (WifiReconnector).

#include "Common/adb_devices.h"
#include "Common/wifi_link.h"
#include "Common/wifi_reconnector.h"
#include "serial_worker.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <string>

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace zarvo {

class WifiDialog;

// How an entry of the list reads: model, USB or Wi-Fi, serial, and the state
// when the device is not ready.
QString headset_entry_text(const AdbDevice& device);

class HeadsetPanel {
public:
    // Adds its rows to `grid` from `first_row` on, in `page`; `adb` is the
    // adb program the tool runs.
    HeadsetPanel(QWidget* page, QGridLayout* grid, int first_row, const QFont& font, std::string adb);
    ~HeadsetPanel();
    HeadsetPanel(const HeadsetPanel&) = delete;
    HeadsetPanel& operator=(const HeadsetPanel&) = delete;

    // Asks adb for the list on the worker; the list follows when it answers.
    void refresh_list();
    // The user picked entry `index`: every adb child of the next check
    // sequences goes there ("Default": as the tool was started).
    void choose(int index);
    void open_wifi_dialog();
    void switch_to_wifi();
    void disconnect_wifi();

    QComboBox* headset_list = nullptr;
    QPushButton* refresh_button = nullptr;
    QPushButton* wifi_button = nullptr;
    QPushButton* switch_button = nullptr;
    QPushButton* disconnect_button = nullptr;
    QLabel* link_label = nullptr;  // "Reconnecting…" while a chosen Wi-Fi headset is away
    QLabel* answer_label = nullptr;  // adb's last answer to a Wi-Fi button
    QPointer<WifiDialog> wifi_dialog;

    // Work queued for the worker that has not yet finished; tests wait on it.
    bool busy() const;

private:
    // The end of every Wi-Fi step, on the worker: the list asked for again,
    // then adb's answer and the list shown, then `also` on the UI thread.
    void finish_wifi_step(const WifiOutcome& outcome, const std::function<void()>& also = {});
    void show_devices(const DeviceList& list);
    void show_outcome(const WifiOutcome& outcome);
    void update_buttons();
    void show_link_state();

    const std::string adb_;
    SerialWorker worker_{"zarvo-adb-list"};
    WifiReconnector reconnector_{adb_};
};

}  // namespace zarvo
