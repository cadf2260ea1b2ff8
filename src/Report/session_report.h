#pragma once
// One self-contained HTML file that hands a session on: its header, summary
// (with a reference when there is one), the timeline's three panes as
// interactive charts and the incidents. No Qt: the window and the command
// line write the same file through this unit.

#include "Data/session_incidents.h"
#include "Data/session_markers.h"
#include "Data/zarvo_data.h"
#include "Report/report_trend.h"
#include "Data/whole_file.h"
#include "Report/report_screens.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace zarvo {

// The headset the session was recorded on, when one is connected.
struct ReportDevice {
    std::string model;
    std::string serial;
};

// A second session to compare with, as the Session tab's reference.
struct ReportReference {
    std::string log_file;                 // its path, as shown to the user
    std::span<const ZarvoData> samples;   // every sample of it
    std::span<const Marker> markers = {};  // its markers, for the comparison by stretch
};

struct ReportInput {
    std::string app;                      // the app's name; may be empty
    std::string log_file;                 // the session's log, as shown to the user
    std::span<const ZarvoData> samples;   // every sample of the session
    std::optional<ReportReference> reference;
    std::optional<ReportDevice> device;
    std::string tool_version;
    IncidentThresholds thresholds;
    // Pictures of the headset's screen kept beside the session, if any.
    std::optional<ReportScreens> screens;
    std::span<const Marker> markers;      // the session's markers: bands, lines, a summary per stretch
    // For a session in the history: its figures across the builds before it.
    std::optional<ReportTrend> trend;
};

// The whole page, UTF-8.
std::string render_report(const ReportInput& input);

// The file name a save dialog suggests: the app and the local time of the
// session's first sample, safe on every file system.
std::string suggested_report_name(const ReportInput& input);

// Writes the page beside `file` and renames it into place, so that no partial
// file is ever left under the chosen name. Throws FileWriteError, whose
// what() names the path and the reason (no space left, no permission, ...).
// `write` stands in for fwrite in tests.
void write_report(const std::filesystem::path& file, const ReportInput& input, const WriteBytes& write = {});

// At most this many incidents are listed; the page says when there are more.
inline constexpr std::size_t report_incident_limit = 1000;

}  // namespace zarvo
