#pragma once
// zarvo-perf history add|list|show|trend: the sessions of earlier runs, kept
// in a SQLite file under the user data folder or on a team's PostgreSQL server.

#include "Cli/cli_app.h"
#include "Data/history_entry.h"
#include "Data/history_url.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace zarvo::cli {

void add_history_command(CLI::App& app, CommandRun& chosen);

// The history a command names with --history, else the one ZARVO_HISTORY
// names, else ZarvoPerformanceData/history.sqlite. Throws UsageError for a bad URL.
HistoryLocation history_location(const std::optional<std::string>& url);

// Reads the log and makes its entry: the app from the log's name, the build
// given or else the log's SDK version. Throws UsageError.
HistoryEntry entry_of_log(const std::string& log_file, const std::optional<std::string>& build,
                          const std::optional<std::string>& device, const std::optional<std::string>& serial);

// {"id", "app", "build", "device", "serial", "start", "samples", "summary"}:
// the summary object as summary --json writes it.
nlohmann::ordered_json history_entry_json(const HistoryEntry& entry);

// Adds the entry; on a failure the message says that the log is kept and how
// to add it later. Returns the new id.
std::int64_t add_to_history(const HistoryLocation& location, const HistoryEntry& entry);

}  // namespace zarvo::cli
