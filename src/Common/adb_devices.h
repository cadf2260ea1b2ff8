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

namespace zarvo {

// True for a serial adb gives a device it reaches over the network: HOST:PORT
// (also a bracketed IPv6 host) or an mDNS service name.
bool is_network_serial(std::string_view serial);

// What adb said on standard error when it could not reach the device it was
// to talk to.
enum class AdbRefusal {
    none,
    unauthorized,   // "device unauthorized", "device still authorizing"
    offline,        // "device offline"
    not_found,      // "device '...' not found", "no devices/emulators found"
    more_than_one,  // "more than one device/emulator"
};
AdbRefusal adb_refusal(std::string_view error_output);

// adb's answer to connect, pair, disconnect or tcpip: whether it did what was
// asked, and its own words without daemon banners, for the user.
struct AdbAnswer {
    bool ok = false;
    std::string message;
    bool operator==(const AdbAnswer&) const = default;
};
AdbAnswer parse_connect_answer(std::string_view output);
AdbAnswer parse_pair_answer(std::string_view output);
AdbAnswer parse_disconnect_answer(std::string_view output);
AdbAnswer parse_tcpip_answer(std::string_view output);

}  // namespace zarvo
