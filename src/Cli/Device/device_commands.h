#pragma once
// The subcommands that reach the headset through the device link (Qt Core):
// record and devices.

#include "Cli/cli_app.h"

#include <vector>

namespace zarvo::cli {

void add_record_command(CLI::App& app, CommandRun& chosen);
void add_devices_command(CLI::App& app, CommandRun& chosen);

std::vector<CommandAdder> device_commands();

}  // namespace zarvo::cli
