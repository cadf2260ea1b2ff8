#pragma once
// The headset the tool talks to when more than one Android device is
// attached: chosen on the Device tab or with --serial at start. Every adb
// child of a check sequence gets it as ANDROID_SERIAL; no choice ("Default")
// leaves the children's environment as the tool was started.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace zarvo {

class HeadsetChoice {
public:
    // "" for Default. A new choice ends the reconnecting of the old one.
    void choose(std::string serial);
    std::string serial() const;

    // A check sequence on `serial` found it gone (a Wi-Fi headset out of
    // range or asleep) or back; a sequence on an older choice changes nothing.
    void mark_lost(const std::string& serial);
    void mark_reached(const std::string& serial);
    // The chosen Wi-Fi headset while it is lost: the one to connect again.
    std::optional<std::string> to_reconnect() const;
    bool reconnecting() const { return to_reconnect().has_value(); }
    // Called whenever reconnecting() turns, on the thread that turned it
    // (hand the news on, never wait there); an empty one ends the calls,
    // once a call under way has returned.
    void on_reconnecting_change(std::function<void()> changed);

    // Sleeps until there is a lost Wi-Fi headset to connect again and
    // `earliest` has come, then gives its serial; nullopt once `stop` holds
    // (set it, then call wake()). A new choice or state wakes it too.
    std::optional<std::string> wait_to_reconnect(std::chrono::steady_clock::time_point earliest,
                                                 const std::atomic<bool>& stop);
    void wake();

private:
    void tell_watcher();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string serial_;
    bool lost_ = false;
    std::mutex watcher_mutex_;  // taken after mutex_ is let go, never with it
    std::function<void()> watcher_;  // guarded by watcher_mutex_
};

// The process-wide choice.
HeadsetChoice& headset_choice();

}  // namespace zarvo
