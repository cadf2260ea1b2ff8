#pragma once
// The pictures of the headset's screen in the session report: a strip of
// thumbnails under the charts, each at its sample's time, and the picture
// nearest each incident's worst sample in the incident table, embedded as
// data. A long session keeps the page light: at most report_picture_limit
// pictures, those nearest the incidents first, then evenly spaced.

#include "Data/screen_captures.h"
#include "Data/session_clock.h"
#include "Data/session_incidents.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

inline constexpr std::size_t report_picture_limit = 48;
// A file larger than this is no thumbnail of ours and is left out.
inline constexpr std::size_t report_picture_bytes = 256 * 1024;

// The folder of pictures and its list ("captures.json").
struct ReportScreens {
    std::filesystem::path folder;
    CaptureList list;
};

// Which of `captures` the page shows, in the order of `captures`: the one
// nearest each incident's worst sample first (in the incidents' order), then
// evenly spaced among the rest, `limit` at most.
std::vector<std::size_t> pictures_for_report(const std::vector<ScreenCapture>& captures,
                                             const std::vector<Incident>& incidents, std::size_t limit);

std::string base64(std::string_view bytes);

// The parts of the page the pictures make.
struct ScreenParts {
    std::string section;        // the strip with its note; empty without pictures
    std::string incident_head;  // the incident table's extra header cell
    // Per incident: the extra cell, which names the strip's picture it shows.
    std::vector<std::string> incident_cells;
};

// Reads the chosen files; one that cannot be read, or is too large, is left
// out and counted with the others left out. Each picture sits at its sample's
// time on `clock`, the log's, on a strip as long as the charts' time axis,
// which ends at `axis_end` seconds.
ScreenParts screen_parts(const ReportScreens& screens, const std::vector<Incident>& incidents,
                         const SessionClock& clock, double axis_end);

}  // namespace zarvo
