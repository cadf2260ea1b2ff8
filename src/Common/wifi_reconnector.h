#pragma once
// The chosen Wi-Fi headset that a check sequence found gone is connected
// again, one attempt every 5 s, on a thread of its own that sleeps while
// there is nothing to connect. The next check sequence that reaches the
// headset ends the reconnecting.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace zarvo {

class WifiReconnector {
public:
    static constexpr std::chrono::seconds interval{5};

    // Starts the thread; `adb` is the adb program the tool runs.
    explicit WifiReconnector(std::string adb);
    // Wakes the thread and waits for it; an attempt under way ends first.
    ~WifiReconnector();
    WifiReconnector(const WifiReconnector&) = delete;
    WifiReconnector& operator=(const WifiReconnector&) = delete;

private:
    void run();

    const std::string adb_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace zarvo
