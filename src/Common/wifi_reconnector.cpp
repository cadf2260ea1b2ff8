/*
 * Runs one thread that waits on the headset choice for a lost Wi-Fi serial and makes one reconnect
 * attempt each time the wait returns one.
 */
#include "Common/wifi_reconnector.h"

#include "Common/headset_choice.h"
#include "Common/platform.h"
#include "Common/wifi_link.h"

#include <utility>

namespace zarvo {

WifiReconnector::WifiReconnector(std::string adb) : adb_(std::move(adb))
{
    thread_ = std::thread([this] { run(); });
}

WifiReconnector::~WifiReconnector()
{
    stopping_ = true;
    headset_choice().wake();
    thread_.join();
}

void WifiReconnector::run()
{
    name_current_thread("zarvo-reconnect");
    auto next_try = std::chrono::steady_clock::now();
    while (const auto serial = headset_choice().wait_to_reconnect(next_try, stopping_)) {
        // The next deadline counts from before the attempt, not after it, and the first deadline
        // is the thread's start time.
        next_try = std::chrono::steady_clock::now() + interval;
        // The next check sequence finds it back and ends the reconnecting.
        reconnect_wifi(adb_, *serial);
    }
}

}  // namespace zarvo
