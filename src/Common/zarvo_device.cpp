/*
 * Gives the status enum its display text and lets the device record clear its identity texts.
 */
#include "Common/zarvo_device.h"

namespace zarvo {

std::string to_string(ZARVO_DEVICE_STATUS status)
{
    switch (status) {
    case ZARVO_DEVICE_STATUS::Connected:
        return "Connected";
    case ZARVO_DEVICE_STATUS::Disconnected:
        return "Disconnected";
    }
    // Reached only for a value that is neither member, which is shown as disconnected.
    return "Disconnected";
}

ZarvoDevice::ZarvoDevice() = default;

void ZarvoDevice::reset()
{
    device_name.set({});
    device_serial_number.set({});
    device_system_version.set({});
}

}  // namespace zarvo
