/*
 * Lists the offline subcommands; run_zarvo_perf calls each adder in this order on the one app.
 */
#include "Cli/check_command.h"
#include "Cli/cli_app.h"
#include "Cli/report_command.h"
#include "Cli/summary_command.h"

namespace zarvo::cli {

std::vector<CommandAdder> offline_commands()
{
    return {add_summary_command, add_check_command, add_report_command};
}

}  // namespace zarvo::cli
