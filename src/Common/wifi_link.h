#pragma once
// adb's own device commands for the Device tab: the device list, and reaching
// a headset over Wi-Fi (pair, connect, switch from USB, disconnect, connect
// again). None runs the check sequence; each blocks while adb runs, so call
// them off the UI thread.

#include "Common/adb_devices.h"
#include "Common/wifi_address.h"

#include <optional>
#include <string>
#include <vector>

namespace zarvo {

// One adb child's answer.
struct AdbReply {
    bool ran = false;          // adb started and ended by itself
    std::string output;        // standard output as text
    std::string error_output;  // standard error as text
    std::string failure;       // why it did not run or did not end, when it did not
    // adb's words for the user: standard output, then standard error, or the failure.
    std::string said() const;
};

// Runs one adb command; `serial`, when not empty, is the device it talks to.
AdbReply run_adb(const std::vector<std::string>& command, const std::string& serial = {});

struct DeviceList {
    std::vector<AdbDevice> devices;
    std::string problem;  // why there is no list (adb did not run), else empty
};
DeviceList list_devices(const std::string& adb);

// What a Wi-Fi step came to: adb's words for the user and, when a headset is
// there to talk to, the serial to choose.
struct WifiOutcome {
    bool ok = false;
    std::string message;
    std::string serial;
};

// Pairs first when a code is given (headsets that pair with a code), then
// connects, then looks for the headset in adb's list.
WifiOutcome connect_over_wifi(const std::string& adb, const WifiAddress& address,
                              const std::optional<WifiAddress>& pairing, const std::string& code);
// A headset attached by USB: its Wi-Fi address read from it, adb on it
// restarted to listen on port 5555, then the connect.
WifiOutcome switch_to_wifi(const std::string& adb, const std::string& usb_serial);
WifiOutcome disconnect_wifi(const std::string& adb, const std::string& serial);
// One attempt to connect a lost Wi-Fi headset again; true once adb has it.
bool reconnect_wifi(const std::string& adb, const std::string& serial);

}  // namespace zarvo
