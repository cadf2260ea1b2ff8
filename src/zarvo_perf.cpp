// Program entry of zarvo-perf, the command line for automated runs. The
// offline subcommands need only the data layer; where the device link is
// built (ZARVO_PERF_DEVICE), record, devices and history join them.

#include "Cli/cli_app.h"
#include "Cli/program_arguments.h"

#if defined(ZARVO_PERF_DEVICE)
#include "Cli/Device/device_commands.h"
#include "Cli/History/history_command.h"
#endif

#include <cstdio>
#include <iostream>

int main(int argc, char* argv[])
{
    std::vector<zarvo::cli::CommandAdder> commands = zarvo::cli::offline_commands();
#if defined(ZARVO_PERF_DEVICE)
    for (const zarvo::cli::CommandAdder add : zarvo::cli::device_commands())
        commands.push_back(add);
    commands.push_back(zarvo::cli::add_history_command);
#endif
    zarvo::cli::Streams streams{std::cout, std::cerr};
    const int status = zarvo::cli::run_zarvo_perf(zarvo::cli::program_arguments(argc, argv), streams, commands);
    std::cout.flush();
    return status;
}
