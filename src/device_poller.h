#pragma once
// The device poller: keeps the headset ready, the log store filled, the app
// list offered and the running app selected, about three times a second.

#include "worker_thread.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

class ZarvoGraphWindow;

// The app that a pass selects: the last listed app whose name occurs in the
// running-activities text (a case-sensitive substring test), when it differs
// from `current`, the poller's last selection. Nothing when no listed app
// runs or that app is already selected: a pass that would end on the same
// selection as the one before changes nothing, also when several names match.
std::optional<std::string> running_app_to_select(const std::vector<std::string>& names, std::string_view running,
                                                 const std::string& current);

class DevicePoller {
public:
    // Works on the window's lock, adb, csv_reader, names, click_graph and
    // current_select_tab, and hands its widget changes to the UI thread.
    explicit DevicePoller(ZarvoGraphWindow& window);

    void start();
    WorkerThread& thread() { return thread_; }

    // The loop: a pass whenever more than 0.3 s have passed since the last
    // one began, until the window asks the thread to stop.
    void update_device();
    // One pass; tests call it on the UI thread.
    void poll_device();
    // The Device tab from the device record.
    void update_device_status();

    // The app that the poller selected last; the user's pick leaves it alone.
    std::string current_select_app;
    // When the last pass began, on steady_seconds().
    double start_update_csv_time;

private:
    ZarvoGraphWindow& window_;
    WorkerThread thread_;
};

}  // namespace zarvo
