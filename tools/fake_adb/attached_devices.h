#pragma once
// The devices behind the stand-in adb: the headset of the state file's top
// level, the further devices of "devices" (each with the same keys as the top
// level) and the phones of "other_devices". Which one answers a command, as
// adb picks it, and adb's own device commands: devices -l, connect, pair,
// disconnect and tcpip.

#include <QJsonObject>
#include <QString>

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace fake_adb {

// Where a device's keys live: the top level, an index into "devices", or a
// phone of "other_devices", which keeps nothing.
inline constexpr int top_level = -1;
inline constexpr int a_phone = -2;

// One line of adb's device list.
struct Listed {
    int device = top_level;
    std::string serial;
    std::string state;  // "device", "unauthorized", "offline"
    bool usb = true;
};

std::vector<Listed> listed_devices(const QJsonObject& state);

// The keys of one device.
QJsonObject device_keys(const QJsonObject& state, int device);

// Changes one device's keys under the state's lock.
void update_device(const QString& file, int device, const std::function<void(QJsonObject&)>& change);

// The device a command reaches (by ANDROID_SERIAL, else the only one), or
// adb's complaint on standard error with its exit status.
struct Refusal {
    std::string err;
    int status = 1;
};
std::variant<Listed, Refusal> reached_device(const QJsonObject& state);

// adb's own commands; `args` without argv[0].
struct AdminReply {
    std::string out;
    std::string err;
    int status = 0;
};
bool is_admin_command(const std::vector<std::string>& args);
AdminReply admin_command(const QString& file, const QJsonObject& state, const std::vector<std::string>& args);
// "tcpip 5555" on the device it reached.
AdminReply restart_in_tcp_mode(const QString& file, const Listed& device, const std::string& port);

// The headset's Wi-Fi interface as `ip -f inet addr show wlan0` prints it.
std::string wlan_listing(const QJsonObject& device);

}  // namespace fake_adb
