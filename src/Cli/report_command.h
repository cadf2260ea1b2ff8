#pragma once
// zarvo-perf report LOG [--reference REF] -o FILE.html: the session report
// the Session tab saves, written from the command line.

#include "Cli/cli_app.h"

namespace zarvo::cli {

void add_report_command(CLI::App& app, CommandRun& chosen);

}  // namespace zarvo::cli
