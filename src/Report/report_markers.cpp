/*
 * Turns a session's placed markers into report parts. stretch_section writes an HTML table of each
 * stretch's summary, compared with the reference's stretch of the same name where one exists.
 * append_marker_data writes the stretches and moments as JSON, with sample indices and with chart
 * times taken from the session's clock.
 */
#include "Report/report_markers.h"

#include "Data/session_compare.h"
#include "Data/session_text.h"
#include "Report/report_escape.h"
#include "Report/report_series.h"

#include <optional>
#include <vector>

namespace zarvo {

namespace {

// Passed to value_cell and change_cell as the text shown for a value or change that is absent.
constexpr std::string_view no_value = "\u2014";

}  // namespace

std::string stretch_section(const SessionMarkers& placed, std::span<const StretchSummary> stretches,
                            const std::span<const StretchSummary>* reference)
{
    if (stretches.empty() && placed.problems.empty())
        return {};
    // Parallel to stretches: nothing when there is no reference or it has no stretch by that name,
    // so that column shows values without a change.
    std::vector<std::optional<SessionComparison>> comparisons;
    for (const StretchSummary& stretch : stretches) {
        const StretchSummary* other = reference ? find_stretch(*reference, stretch.stretch.name) : nullptr;
        comparisons.push_back(other ? std::optional(compare_sessions(stretch.summary, other->summary)) : std::nullopt);
    }
    std::string out = "<section id=\"stretches\">\n<h2>Stretches</h2>\n";
    for (const std::string& problem : placed.problems)
        out += "<p class=\"note\">" + html_text(problem) + "</p>\n";
    // Problems alone still give a section, holding just the notes and no table.
    if (stretches.empty())
        return out + "</section>\n";
    out += "<table class=\"summary stretches\">\n<thead><tr><th>Summary</th>";
    for (std::size_t n = 0; n < stretches.size(); ++n) {
        out += "<th>" + html_text(stretches[n].stretch.name);
        if (comparisons[n])
            out += "<br><span class=\"note\">vs reference</span>";
        out += "</th>";
    }
    out += "</tr></thead>\n<tbody>\n";
    for (SummaryRow row : summary_rows) {
        out += "<tr><th scope=\"row\">" + html_text(summary_row_info(row).caption) + "</th>";
        for (std::size_t n = 0; n < stretches.size(); ++n) {
            // A cell is marked only when its stretch was compared and that comparison flags this
            // row as worse.
            const bool worse = comparisons[n] && (*comparisons[n])[row].worse;
            out += worse ? "<td class=\"change worse\">" : "<td class=\"session\">";
            out += html_text(value_cell(row, stretches[n].summary[row], no_value));
            if (comparisons[n])
                out += " (" + html_text(change_cell(row, (*comparisons[n])[row], no_value)) + ")";
            if (worse)
                out += "<span class=\"mark\">worse</span>";
            out += "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</tbody>\n</table>\n</section>\n";
}

void append_marker_data(std::string& out, const SessionMarkers& placed, const SessionClock& clock)
{
    out += "{\"stretches\":[";
    for (std::size_t n = 0; n < placed.stretches.size(); ++n) {
        const Stretch& stretch = placed.stretches[n];
        out += n ? ",{\"name\":" : "{\"name\":";
        append_json_string(out, stretch.name);
        out += ",\"first\":" + std::to_string(stretch.first) + ",\"last\":" + std::to_string(stretch.last) +
               ",\"never_stopped\":" + (stretch.never_stopped ? "true" : "false") + ",\"from\":";
        // A stretch's band reaches half a step past its first and last samples: with step 1 and
        // times 10 and 20, from is 9.5 and to is 20.5, so a one-sample stretch still has width.
        // Moments get their sample's time unshifted.
        append_json_number(out, clock.time_of(stretch.first) - clock.step / 2);
        out += ",\"to\":";
        append_json_number(out, clock.time_of(stretch.last) + clock.step / 2);
        out += "}";
    }
    out += "],\"moments\":[";
    for (std::size_t n = 0; n < placed.moments.size(); ++n) {
        out += n ? ",{\"name\":" : "{\"name\":";
        append_json_string(out, placed.moments[n].name);
        out += ",\"at\":" + std::to_string(placed.moments[n].first) + ",\"time\":";
        append_json_number(out, clock.time_of(placed.moments[n].first));
        out += "}";
    }
    out += "]}";
}

}  // namespace zarvo
