#pragma once
// A performance log named on the command line, read and summarised as the
// Session tab does: summarize_session, find_incidents and find_causes with
// the default thresholds.

#include "Data/incident_cause.h"
#include "Data/session_clock.h"
#include "Data/session_incidents.h"
#include "Data/session_summary.h"
#include "Data/zarvo_data.h"

#include <optional>
#include <string>
#include <vector>

namespace zarvo::cli {

struct SessionInput {
    std::string log_file;  // as given
    std::vector<ZarvoData> samples;
    SessionClock clock;  // where the samples lie on the log's own clock
    SessionSummary summary;
    std::vector<Incident> incidents;
    std::vector<std::optional<CauseFinding>> causes;  // one per incident
};

// Reads the log at `log_file` (UTF-8 text, a path in any language). Throws
// UsageError naming the file and why it cannot be read (missing, a folder,
// a bad cell with its line and column).
SessionInput read_session(const std::string& log_file);

}  // namespace zarvo::cli
