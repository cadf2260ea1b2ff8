/*
 * Picks which screen pictures a report embeds and writes them as HTML. pictures_for_report chooses
 * indices. screen_parts reads each chosen file and encodes it with base64 into an inline image,
 * placed along a strip by its sample's time. It then builds one incident-table cell per incident,
 * which points at a strip picture by id. The ids count embedded pictures only, so skipped files
 * leave no gap.
 */
#include "Report/report_screens.h"

#include "Report/report_escape.h"
#include "Report/report_series.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <system_error>

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::string whole(std::size_t value)
{
    return std::to_string(value);
}

// The picture's kind from its first bytes; JPEG is what the tool writes.
std::string_view media_type(std::string_view bytes)
{
    // Only the eight-byte signature here picks PNG; anything else, including data shorter than
    // eight bytes, is labelled JPEG.
    if (bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n")
        return "image/png";
    return "image/jpeg";
}

}  // namespace

std::vector<std::size_t> pictures_for_report(const std::vector<ScreenCapture>& captures,
                                             const std::vector<Incident>& incidents, std::size_t limit)
{
    std::set<std::size_t> chosen;
    for (const Incident& incident : incidents) {
        // Checked before each insert, so incidents never push the set past limit; two incidents
        // nearest the same capture collapse into one entry.
        if (chosen.size() >= limit)
            break;
        if (const auto nearest = nearest_capture(captures, incident.worst))
            chosen.insert(*nearest);
    }
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < captures.size(); ++i)
        if (!chosen.count(i))
            rest.push_back(i);
    // Subtracting min(limit, size) rather than size keeps the room from wrapping below zero.
    const std::size_t room = std::min(limit - std::min(limit, chosen.size()), rest.size());
    for (std::size_t k = 0; k < room; ++k)
        chosen.insert(rest[room == 1 ? 0 : k * (rest.size() - 1) / (room - 1)]);
    return {chosen.begin(), chosen.end()};
}

std::string base64(std::string_view bytes)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += digits[n >> 6 & 63];
        out += digits[n & 63];
    }
    // One or two bytes left over are padded with '=': "Ma" ends as "TWE=", "M" as "TQ==".
    if (const std::size_t left = bytes.size() - i; left > 0) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                           (left > 1 ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += left > 1 ? digits[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

ScreenParts screen_parts(const ReportScreens& screens, const std::vector<Incident>& incidents,
                         const SessionClock& clock, double axis_end)
{
    ScreenParts parts;
    const auto& captures = screens.list.captures;
    if (captures.empty())
        return parts;
    std::vector<ScreenCapture> embedded;
    std::string strip;
    for (const std::size_t index : pictures_for_report(captures, incidents, report_picture_limit)) {
        const ScreenCapture& capture = captures[index];
        std::string bytes;
        std::error_code code;
        const fs::path file = screens.folder / capture.file;
        const auto size = fs::file_size(file, code);
        // A file that is too large or unreadable is skipped without a placeholder and is counted
        // in left_out below.
        if (code || size > report_picture_bytes)
            continue;
        try {
            bytes = read_picture_file(file);
        } catch (const std::exception&) {
            continue;
        }
        // A picture paired past the log's end (it grew after) sits at its last sample.
        const std::size_t sample = clock.size() > 0 ? std::min(capture.sample, clock.size() - 1) : 0;
        const double place =
            axis_end > 0 && clock.size() > 0 ? std::clamp(100.0 * clock.time_of(sample) / axis_end, 0.0, 100.0) : 0.0;
        char left[32];
        std::snprintf(left, sizeof left, "%.2f", place);
        // Numbered by embedded.size() before the push, so picture N of embedded carries id
        // screen-N, which the incident cells rely on.
        const std::string id = "screen-" + whole(embedded.size());
        std::string time;
        append_json_number(time, clock.size() > 0 ? clock.time_of(sample) : 0.0);
        strip += "<figure style=\"left:" + std::string(left) + "%\" data-time=\"" + time + "\" data-sample=\"" +
                 whole(capture.sample) +
                 "\"><img id=\"" + id + "\" src=\"data:" + std::string(media_type(bytes)) + ";base64," +
                 base64(bytes) + "\" alt=\"Screen at sample " + whole(capture.sample) + "\" title=\"Sample " +
                 whole(capture.sample) + "\"></figure>\n";
        embedded.push_back(capture);
    }
    const std::size_t left_out = captures.size() - embedded.size();
    parts.section = "<section id=\"screens\">\n<h2>Screen</h2>\n<p class=\"note\">" + whole(embedded.size()) +
                    (embedded.size() == 1 ? " picture" : " pictures") + " of the headset's screen, each at the sample it was taken with";
    if (left_out > 0)
        parts.section += "; " + whole(left_out) + " of " + whole(captures.size()) + " left out to keep the page light";
    parts.section += ".</p>\n<div class=\"strip\">\n" + strip + "</div>\n</section>\n";

    parts.incident_head = "<th>Screen</th>";
    for (const Incident& incident : incidents) {
        // Searched among the embedded pictures only, so its index matches a strip id; an incident
        // with no picture near it gets an empty cell.
        const auto nearest = nearest_capture(embedded, incident.worst);
        parts.incident_cells.push_back(
            nearest ? "<td><img class=\"incident-screen\" data-picture=\"screen-" + whole(*nearest) +
                          "\" alt=\"Screen at sample " + whole(embedded[*nearest].sample) + "\"></td>"
                    : std::string("<td></td>"));
    }
    return parts;
}

}  // namespace zarvo
