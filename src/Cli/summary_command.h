#pragma once
// zarvo-perf summary LOG [--json]: the summary of a performance log, as the
// Session tab shows it, with its incidents.

#include "Cli/cli_app.h"
#include "Cli/session_input.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

namespace zarvo::cli {

void add_summary_command(CLI::App& app, CommandRun& chosen);

// {"log": ..., "summary": {key: shown value or null, ...}, "incidents": [...],
// "markers": [...], "stretches": {...}}: the keys of summary_keys in their
// order, each incident with kind, first, length, worst and worst_value, each
// marker with name, kind ("stretch" or "moment"), first and last sample, and
// each stretch's name with its summary object.
nlohmann::ordered_json summary_json(const SessionInput& input);

// summary_json(input).dump(2) written to `out` as it goes: the incidents one
// by one, never the whole document in memory.
void write_summary_json(std::ostream& out, const SessionInput& input);

// One line per key (key, value, caption), aligned, then the incidents.
std::string summary_listing(const SessionInput& input);

}  // namespace zarvo::cli
