#pragma once
// zarvo-perf check LOG [--reference REF] --gate EXPR... [--junit FILE]
// [--json FILE] [--stretch NAME] [--markers FILE]: judges a log's summary (or
// one stretch's) against gates; exit status 0 when every gate passes, 1 when
// one fails (a stretch the log lacks fails every gate), 2 on bad input or usage.

#include "Cli/check_report.h"
#include "Cli/cli_app.h"

#include <string>
#include <vector>

namespace zarvo::cli {

void add_check_command(CLI::App& app, CommandRun& chosen);

// Parses every gate; the first that does not parse, or that needs a
// reference when there is none, throws UsageError with a caret line under
// the fault.
std::vector<Gate> parse_gates(const std::vector<std::string>& texts, bool have_reference);

}  // namespace zarvo::cli
