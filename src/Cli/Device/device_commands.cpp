/*
 * Gathers the device subcommand adders, record first, for the command line.
 */
#include "Cli/Device/device_commands.h"

namespace zarvo::cli {

std::vector<CommandAdder> device_commands()
{
    return {add_record_command, add_devices_command};
}

}  // namespace zarvo::cli
