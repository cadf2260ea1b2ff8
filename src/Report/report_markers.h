#pragma once
// The markers in the session report: a summary column per stretch (with the
// change against the reference's stretch of the same name), and the bands
// and lines the charts draw, as page data.

#include "Data/session_clock.h"
#include "Data/session_markers.h"

#include <span>
#include <string>

namespace zarvo {

// The "Stretches" section's HTML; "" when the session has no stretch. Names
// are written as text, whatever characters they hold.
std::string stretch_section(const SessionMarkers& placed, std::span<const StretchSummary> stretches,
                            const std::span<const StretchSummary>* reference);

// {"stretches": [{"name", "first", "last", "never_stopped", "from", "to"}],
// "moments": [{"name", "at", "time"}]} for the charts, the names as JSON
// strings safe in a script. first, last and at are sample indices; from, to
// and time the seconds on the log's clock where the charts draw them (a
// stretch over the steps of its samples).
void append_marker_data(std::string& out, const SessionMarkers& placed, const SessionClock& clock);

}  // namespace zarvo
