/*
 * Answers the fake adb's device-level commands from a JSON state object, where each device is an
 * int: top_level for the object itself, an index into its "devices" array, or a_phone for the
 * entries of "other_devices". every_device walks the first two kinds, listed_devices turns them
 * into adb's device-list lines, and reached_device picks the line a command goes to. The connect,
 * pair, disconnect and tcpip replies are computed from the state passed in and write their changes
 * back to the file through update_device.
 */
#include "attached_devices.h"

#include "headset_state.h"

#include <QJsonArray>

#include <algorithm>
#include <cstdlib>

namespace fake_adb {
namespace {

std::string text(const QJsonValue& value)
{
    return value.toString().toStdString();
}

// The address adb lists a headset's Wi-Fi connection under.
std::string wifi_serial(const QJsonObject& wifi)
{
    // Builds "ADDRESS:PORT", the serial adb shows for a Wi-Fi connection; a missing port reads as
    // 0.
    return text(wifi.value("address")) + ":" + std::to_string(wifi.value("port").toInt());
}

std::string model_of(const QJsonObject& device)
{
    // Prefers a "model" key over the ro.product.model property, turns spaces into underscores so
    // the value stays one token on a device-list line, and falls back to "unknown" when both are
    // missing or empty.
    std::string model = device.contains("model")
                            ? text(device.value("model"))
                            : text(device.value("properties").toObject().value("ro.product.model"));
    for (char& c : model)
        if (c == ' ')
            c = '_';
    return model.empty() ? "unknown" : model;
}

// Each device and where its keys live.
std::vector<std::pair<int, QJsonObject>> every_device(const QJsonObject& state)
{
    // The top-level object comes first, tagged top_level, then each "devices" entry tagged with
    // its index, so listed_devices lists them in that order.
    std::vector<std::pair<int, QJsonObject>> all{{top_level, state}};
    const QJsonArray devices = state.value("devices").toArray();
    for (qsizetype i = 0; i < devices.size(); ++i)
        all.emplace_back(static_cast<int>(i), devices[i].toObject());
    return all;
}

std::string serial_of(int device, const QJsonObject& keys)
{
    // Only the top-level headset has a default serial; a further device without a "serial" key
    // gets an empty one.
    return keys.value("serial").toString(device == top_level ? "ZV3A1B2C3D4E" : "").toStdString();
}

// The device whose Wi-Fi listens on HOST:PORT, or whose pairing service does.
int device_at_address(const QJsonObject& state, const std::string& address, const char* key)
{
    // Devices without a "wifi" object are skipped. With key "pairing" the address is compared with
    // the pairing service's address; with any other key it is compared with ADDRESS:PORT, and only
    // once a port above zero is set, as restart_in_tcp_mode does.
    for (const auto& [device, keys] : every_device(state)) {
        const QJsonObject wifi = keys.value("wifi").toObject();
        if (wifi.isEmpty())
            continue;
        const std::string listening = std::string(key) == "pairing"
                                          ? text(wifi.value("pairing").toObject().value("address"))
                                          : (wifi.value("port").toInt() > 0 ? wifi_serial(wifi) : std::string());
        if (!listening.empty() && listening == address)
            return device;
    }
    // a_phone doubles as the result when nothing listens at the address; both callers treat it as
    // a failure.
    return a_phone;
}

void change_wifi(const QString& file, int device, const std::function<void(QJsonObject&)>& change)
{
    update_device(file, device, [&](QJsonObject& keys) {
        // toObject yields a copy, so the changed Wi-Fi object has to be inserted back into the
        // device's keys to be kept.
        QJsonObject wifi = keys.value("wifi").toObject();
        change(wifi);
        keys.insert("wifi", wifi);
    });
}

AdminReply list_reply(const QJsonObject& state)
{
    AdminReply reply;
    reply.out = "List of devices attached\n";
    // transport numbers each listed line from 1, and a USB line's usb:1-N uses the same number as
    // its transport_id.
    int transport = 1;
    for (const Listed& entry : listed_devices(state)) {
        const QJsonObject keys = device_keys(state, entry.device);
        std::string line = entry.serial;
        // Pads the serial to 22 columns with at least one space: the 12-character default serial
        // gets 10 spaces, a 25-character one gets 1.
        line.append(entry.serial.size() < 22 ? 22 - entry.serial.size() : 1, ' ');
        line += entry.state;
        if (entry.usb)
            line += " usb:1-" + std::to_string(transport);
        // Only ready devices get product, model and device fields; unauthorized and offline lines
        // go straight to the transport id.
        if (entry.state == "device")
            line += " product:" + model_of(keys) + " model:" + model_of(keys) + " device:zarvo";
        line += " transport_id:" + std::to_string(transport++);
        reply.out += line + "\n";
    }
    reply.out += "\n";
    return reply;
}

AdminReply connect_reply(const QString& file, const QJsonObject& state, const std::string& address)
{
    const int device = device_at_address(state, address, "port");
    const QJsonObject wifi = device_keys(state, device).value("wifi").toObject();
    // The checks run in order: an address nothing listens on, or a Wi-Fi marked unreachable
    // ("reachable" defaults to true), fails first; then a device with a pairing service not yet
    // paired; an existing connection succeeds without writing anything.
    if (device == a_phone || !wifi.value("reachable").toBool(true))
        return {"failed to connect to '" + address + "': No route to host\n", {}, 1};
    if (wifi.contains("pairing") && !wifi.value("paired").toBool())
        return {"failed to connect to '" + address + "': Connection reset by peer\n", {}, 1};
    if (wifi.value("connected").toBool())
        return {"already connected to " + address + "\n", {}, 0};
    change_wifi(file, device, [](QJsonObject& changed) { changed.insert("connected", true); });
    return {"connected to " + address + "\n", {}, 0};
}

AdminReply pair_reply(const QString& file, const QJsonObject& state, const std::string& address,
                      const std::string& code)
{
    // Pairing is looked up by the pairing service's address, not by the ADDRESS:PORT that connect
    // uses, and the code must equal the state's "code" exactly.
    const int device = device_at_address(state, address, "pairing");
    if (device == a_phone)
        return {"Failed: Unable to start pairing client.\n", {}, 1};
    const QJsonObject wifi = device_keys(state, device).value("wifi").toObject();
    if (text(wifi.value("pairing").toObject().value("code")) != code)
        return {"Failed: Wrong password or connection was dropped.\n", {}, 1};
    change_wifi(file, device, [](QJsonObject& changed) { changed.insert("paired", true); });
    return {"Successfully paired to " + address + " [guid=adb-" + serial_of(device, device_keys(state, device)) +
                "-Zq8vfA]\n",
            {},
            0};
}

AdminReply disconnect_reply(const QString& file, const QJsonObject& state, const std::string& address)
{
    // Only Wi-Fi lines can be disconnected; a USB serial, like an unknown address, gets the error
    // on standard error with status 1.
    for (const Listed& entry : listed_devices(state)) {
        if (entry.usb || entry.serial != address)
            continue;
        change_wifi(file, entry.device, [](QJsonObject& changed) { changed.insert("connected", false); });
        return {"disconnected " + address + "\n", {}, 0};
    }
    return {{}, "error: no such device '" + address + "'\n", 1};
}

}  // namespace

QJsonObject device_keys(const QJsonObject& state, int device)
{
    if (device == top_level)
        return state;
    // Any other negative value is taken as a phone, which keeps no keys and gets a fixed package
    // list and model.
    if (device >= 0)
        return state.value("devices").toArray().at(device).toObject();
    // A phone: an Android device without the headset's packages.
    return QJsonObject{{"packages", QJsonArray{"android", "com.android.settings", "com.google.android.gms"}},
                       {"properties", QJsonObject{{"ro.product.model", "SM-G991B"}}}};
}

std::vector<Listed> listed_devices(const QJsonObject& state)
{
    std::vector<Listed> listed;
    for (const auto& [device, keys] : every_device(state)) {
        // A missing "state" reads as "device" and a missing "attached" as true, so a bare device
        // object is listed once, over USB.
        const std::string state_text = keys.value("state").toString("device").toStdString();
        if (keys.value("attached").toBool(true))
            listed.push_back({device, serial_of(device, keys), state_text, true});
        const QJsonObject wifi = keys.value("wifi").toObject();
        // A connected Wi-Fi adds a second line for the same device; if it is unreachable that line
        // is "offline" whatever the device's own state.
        if (wifi.value("connected").toBool())
            listed.push_back({device, wifi_serial(wifi), wifi.value("reachable").toBool(true) ? state_text : "offline",
                              false});
    }
    // Each "other_devices" entry is a serial string, listed as a ready USB phone.
    for (const auto& other : state.value("other_devices").toArray())
        listed.push_back({a_phone, text(other), "device", true});
    return listed;
}

void update_device(const QString& file, int device, const std::function<void(QJsonObject&)>& change)
{
    // Phones keep nothing in the state, so changes to them are dropped.
    if (device == a_phone)
        return;
    update_state(file, [&](QJsonObject& state) {
        if (device == top_level) {
            change(state);
            return;
        }
        // The array is copied, its entry changed and replaced, and the array inserted back, since
        // values read out of the state are copies.
        QJsonArray devices = state.value("devices").toArray();
        QJsonObject keys = devices.at(device).toObject();
        change(keys);
        devices.replace(device, keys);
        state.insert("devices", devices);
    });
}

std::variant<Listed, Refusal> reached_device(const QJsonObject& state)
{
    const std::vector<Listed> listed = listed_devices(state);
    Listed reached;
    // A non-empty ANDROID_SERIAL picks among all listed lines, USB or Wi-Fi, however many there
    // are; without it exactly one line must be listed.
    if (const char* wanted = std::getenv("ANDROID_SERIAL"); wanted && *wanted) {
        const auto found =
            std::find_if(listed.begin(), listed.end(), [&](const Listed& entry) { return entry.serial == wanted; });
        if (found == listed.end())
            return Refusal{std::string("adb: device '") + wanted + "' not found\n"};
        reached = *found;
    } else if (listed.empty()) {
        return Refusal{"error: no devices/emulators found\n"};
    } else if (listed.size() > 1) {
        return Refusal{"adb: more than one device/emulator\n"};
    } else {
        reached = listed.front();
    }
    // The state is checked only after a line is chosen, so a chosen unauthorized or offline device
    // gives its own error rather than a count error.
    if (reached.state == "unauthorized")
        return Refusal{"error: device unauthorized.\n"
                       "This adb server's $ADB_VENDOR_KEYS is not set\n"
                       "Try 'adb kill-server' if that seems wrong.\n"
                       "Otherwise check for a confirmation dialog on your device.\n"};
    if (reached.state == "offline")
        return Refusal{"error: device offline\n"};
    return reached;
}

bool is_admin_command(const std::vector<std::string>& args)
{
    return (args.size() == 2 && args[0] == "devices" && args[1] == "-l") ||
           (args.size() == 2 && (args[0] == "connect" || args[0] == "disconnect")) ||
           (args.size() == 3 && args[0] == "pair");
}

AdminReply admin_command(const QString& file, const QJsonObject& state, const std::vector<std::string>& args)
{
    // Expects args that pass is_admin_command: it indexes args[1] and args[2] without checks, and
    // anything other than devices, connect or pair is handled as disconnect.
    if (args[0] == "devices")
        return list_reply(state);
    if (args[0] == "connect")
        return connect_reply(file, state, args[1]);
    if (args[0] == "pair")
        return pair_reply(file, state, args[1], args[2]);
    return disconnect_reply(file, state, args[1]);
}

AdminReply restart_in_tcp_mode(const QString& file, const Listed& device, const std::string& port)
{
    // Setting the port is what lets connect find the device at ADDRESS:PORT afterwards.
    change_wifi(file, device.device, [&](QJsonObject& changed) { changed.insert("port", std::stoi(port)); });
    return {"restarting in TCP mode port: " + port + "\n", {}, 0};
}

std::string wlan_listing(const QJsonObject& device)
{
    const std::string address = text(device.value("wifi").toObject().value("address"));
    // A device without a Wi-Fi address gives an empty listing.
    if (address.empty())
        return {};
    return "30: wlan0: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500 qdisc mq state UP group default qlen 3000\n"
           "    inet " + address + "/24 brd 192.168.1.255 scope global wlan0\n"
           "       valid_lft forever preferred_lft forever\n";
}

}  // namespace fake_adb
