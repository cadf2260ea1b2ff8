/*
 * Keeps the chosen headset serial and whether that Wi-Fi headset is lost, both under mutex_, for
 * check sequences, the UI and a reconnecting thread at once. choose, mark_lost and mark_reached
 * change the state, and wait_to_reconnect sleeps on changed_ until a lost serial and its earliest
 * time have both come. Each change of reconnecting() is reported through tell_watcher only after
 * mutex_ is released, so a watcher may read the state without waiting on a lock its caller holds.
 */
#include "Common/headset_choice.h"

#include "Common/adb_devices.h"

#include <utility>

namespace zarvo {

void HeadsetChoice::choose(std::string serial)
{
    bool turned = false;
    {
        const std::scoped_lock guard(mutex_);
        serial_ = std::move(serial);
        // exchange returns the old flag, so the watcher hears only when a lost headset stops being
        // lost.
        turned = std::exchange(lost_, false);
    }
    changed_.notify_all();
    if (turned)
        tell_watcher();
}

std::string HeadsetChoice::serial() const
{
    const std::scoped_lock guard(mutex_);
    return serial_;
}

void HeadsetChoice::mark_lost(const std::string& serial)
{
    bool turned = false;
    {
        const std::scoped_lock guard(mutex_);
        // Only a network connection can be made again from here; a USB headset
        // comes back when it is plugged in.
        if (serial == serial_ && is_network_serial(serial))
            turned = !std::exchange(lost_, true);
    }
    changed_.notify_all();
    // turned is true only on the step from found to lost; a second mark_lost of the same serial
    // leaves it false and tells nobody.
    if (turned)
        tell_watcher();
}

void HeadsetChoice::mark_reached(const std::string& serial)
{
    bool turned = false;
    {
        const std::scoped_lock guard(mutex_);
        if (serial == serial_)
            turned = std::exchange(lost_, false);
    }
    if (turned)
        tell_watcher();
}

std::optional<std::string> HeadsetChoice::to_reconnect() const
{
    const std::scoped_lock guard(mutex_);
    if (!lost_)
        return std::nullopt;
    return serial_;
}

std::optional<std::string> HeadsetChoice::wait_to_reconnect(std::chrono::steady_clock::time_point earliest,
                                                            const std::atomic<bool>& stop)
{
    std::unique_lock guard(mutex_);
    // The loop checks again after every wake, spurious ones included, and reads `stop` under
    // mutex_ each time.
    while (!stop) {
        if (!lost_)
            changed_.wait(guard);
        else if (std::chrono::steady_clock::now() < earliest)
            changed_.wait_until(guard, earliest);
        else
            return serial_;
    }
    return std::nullopt;
}

void HeadsetChoice::wake()
{
    // Taken so that a waiter between its look at `stop` and its sleep is not missed.
    { const std::scoped_lock guard(mutex_); }
    changed_.notify_all();
}

void HeadsetChoice::on_reconnecting_change(std::function<void()> changed)
{
    const std::scoped_lock guard(watcher_mutex_);
    watcher_ = std::move(changed);
}

void HeadsetChoice::tell_watcher()
{
    const std::scoped_lock guard(watcher_mutex_);
    if (watcher_)
        watcher_();
}

HeadsetChoice& headset_choice()
{
    static HeadsetChoice choice;
    return choice;
}

}  // namespace zarvo
