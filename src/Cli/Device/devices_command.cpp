// zarvo-perf devices: the Android devices adb lists, and for each whether it
// is a Zarvo headset, told as the check sequence tells it: its package list
// names the home package.

#include "Cli/Device/console.h"
#include "Cli/Device/device_commands.h"
#include "Cli/text_columns.h"
#include "Common/adb_commands.h"
#include "Common/adb_devices.h"
#include "Common/adb_manager.h"
#include "Common/zarvo_helper.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <ostream>

namespace zarvo::cli {

namespace {

// What the device is to the tool, in a few words.
std::string verdict(ADBManager& manager, const AdbDevice& device)
{
    if (device.state != AdbDeviceState::device)
        return "not ready (" + device.state_text + ")";
    // adb picks the device by ANDROID_SERIAL: the argument vector stays the window's.
    set_environment("ANDROID_SERIAL", device.serial);
    try {
        const std::string packages = manager.execute_cmd_command(adb_commands::list_packages(manager.adb));
        return packages.find(adb_commands::home_package) != std::string::npos ? "Zarvo headset"
                                                                               : "not a Zarvo headset";
    } catch (const std::exception& error) {
        return std::string("no answer: ") + error.what();
    }
}

int list_devices(Streams& streams)
{
    ADBManager manager;
    std::string listing;
    try {
        listing = manager.execute_cmd_command(adb_commands::list_devices(manager.adb));
    } catch (const std::exception& error) {
        throw UsageError("cannot run adb (" + manager.adb + "): " + error.what());
    }
    const std::vector<AdbDevice> devices = parse_adb_devices(listing);
    if (devices.empty()) {
        streams.err << program_name << ": no Android device attached\n";
        return exit_passed;
    }
    std::size_t serial_width = 6;
    std::size_t model_width = 5;
    for (const AdbDevice& device : devices) {
        serial_width = std::max(serial_width, device.serial.size());
        model_width = std::max(model_width, device.model.size());
    }
    streams.out << padded("SERIAL", serial_width) << "  " << padded("STATE", 14) << "  " << padded("MODEL", model_width)
                << "  ZARVO\n";
    for (const AdbDevice& device : devices) {
        streams.out << padded(device.serial, serial_width) << "  " << padded(device.state_text, 14) << "  "
                    << padded(device.model.empty() ? "-" : device.model, model_width) << "  "
                    << verdict(manager, device) << '\n';
    }
    return exit_passed;
}

}  // namespace

void add_devices_command(CLI::App& app, CommandRun& chosen)
{
    CLI::App* command =
        app.add_subcommand("devices", "The attached Android devices, and which of them are Zarvo headsets.");
    command->callback([&chosen] { chosen = list_devices; });
}

}  // namespace zarvo::cli
