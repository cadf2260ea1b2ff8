#pragma once
// What the system knows of the attached headset.

#include "Common/shared_value.h"

#include <atomic>
#include <string>

namespace zarvo {

enum class ZARVO_DEVICE_STATUS { Connected = 1, Disconnected = 2 };

// The member name, as the Device tab shows it: "Connected" or "Disconnected".
std::string to_string(ZARVO_DEVICE_STATUS status);

// Written by the adb manager on whichever thread runs a check, read by the
// window; every field is read and written whole.
class ZarvoDevice {
public:
    ZarvoDevice();
    ZarvoDevice(const ZarvoDevice&) = delete;
    ZarvoDevice& operator=(const ZarvoDevice&) = delete;

    // Empties the three identity texts; the status and the version stay.
    void reset();

    SharedValue<std::string> device_name;
    std::atomic<ZARVO_DEVICE_STATUS> device_connect_status{ZARVO_DEVICE_STATUS::Disconnected};
    SharedValue<std::string> device_serial_number;
    SharedValue<std::string> device_system_version;
    const std::string tools_version = "1.1.0";
};

}  // namespace zarvo
