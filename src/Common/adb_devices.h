#pragma once
// The Android devices adb reports (`adb devices -l`) and adb's answers to
// connect, pair and disconnect, parsed as pure functions on captured output.

#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

enum class AdbDeviceState {
    device,          // ready: adb can run commands on it
    unauthorized,    // USB debugging not yet allowed on the headset
    offline,
    no_permissions,  // the workstation may not open the USB device
    other,           // any other state adb names (recovery, sideload, ...)
};

struct AdbDevice {
    std::string serial;        // as adb names it; may hold ':' or '/'
    AdbDeviceState state = AdbDeviceState::other;
    std::string state_text;    // the state as adb wrote it
    std::string model;         // "model:" of the long listing, '_' as adb writes it
    std::string product;
    std::string device;
    std::string transport_id;
    bool wifi = false;         // attached over TCP/IP (HOST:PORT or an mDNS service name)
    bool operator==(const AdbDevice&) const = default;
};

// Every device line of `adb devices -l`, in adb's order. The header line,
// daemon banners ("* daemon started successfully"), blank lines and CR line
// ends are passed over.
std::vector<AdbDevice> parse_adb_devices(std::string_view output);

}  // namespace zarvo
