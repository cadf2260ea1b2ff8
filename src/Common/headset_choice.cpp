#include "Common/headset_choice.h"

#include "Common/adb_devices.h"

#include <utility>

namespace zarvo {

void HeadsetChoice::choose(std::string serial)
{
    const std::scoped_lock guard(mutex_);
    serial_ = std::move(serial);
    lost_ = false;
}

std::string HeadsetChoice::serial() const
{
    const std::scoped_lock guard(mutex_);
    return serial_;
}

void HeadsetChoice::mark_lost(const std::string& serial)
{
    const std::scoped_lock guard(mutex_);
    // Only a network connection can be made again from here; a USB headset
    // comes back when it is plugged in.
    if (serial == serial_ && is_network_serial(serial))
        lost_ = true;
}

void HeadsetChoice::mark_reached(const std::string& serial)
{
    const std::scoped_lock guard(mutex_);
    if (serial == serial_)
        lost_ = false;
}

std::optional<std::string> HeadsetChoice::to_reconnect() const
{
    const std::scoped_lock guard(mutex_);
    if (!lost_)
        return std::nullopt;
    return serial_;
}

HeadsetChoice& headset_choice()
{
    static HeadsetChoice choice;
    return choice;
}

}  // namespace zarvo
