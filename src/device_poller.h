#pragma once
// The device poller: keeps the headset ready, the log store filled, the app
// list offered and the running app selected, about three times a second.

#include "worker_thread.h"

#include <string>

namespace zarvo {

class ZarvoGraphWindow;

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
