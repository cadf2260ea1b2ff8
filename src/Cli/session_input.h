#pragma once
// A performance log named on the command line, read and summarised as the
// Session tab does: summarize_session, find_incidents and find_causes with
// the default thresholds.

#include "Data/incident_cause.h"
#include "Data/session_clock.h"
#include "Data/session_incidents.h"
#include "Data/session_markers.h"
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
    // The log's markers (the file beside it, or the one --markers names),
    // placed on the samples, with a summary per stretch.
    std::vector<Marker> markers;
    SessionMarkers placed;
    std::vector<StretchSummary> stretches;
};

// Reads the log at `log_file` (UTF-8 text, a path in any language). Throws
// UsageError naming the file and why it cannot be read (missing, a folder,
// a bad cell with its line and column).
// The markers come from `markers_file` when given (it must exist), else
// from the file beside the log when there is one; a markers file that
// cannot be read throws UsageError too.
SessionInput read_session(const std::string& log_file, const std::optional<std::string>& markers_file = {});

// The placing's problems (a stop without a start, a start never stopped, ...),
// one line each, "LOG: markers: ...".
std::string marker_problem_lines(const SessionInput& input);

}  // namespace zarvo::cli
