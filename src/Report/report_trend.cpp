/*
 * Builds the HTML table of the trend section: a Build and a Headset column, then one column per
 * summary key, captioned from its summary row when the key names one and by the raw key otherwise.
 * Each row gives a build's value cell per key, marked when flagged as a regression.
 */
#include "Report/report_trend.h"

#include "Data/session_text.h"
#include "Data/summary_keys.h"
#include "Report/report_escape.h"


namespace zarvo {

std::vector<std::string> report_trend_keys()
{
    return {"fps_1pct_low", "frame_time_p99", "headroom_p5", "cpu_temp_max", "gpu_temp_max"};
}

std::string trend_section(const ReportTrend& trend)
{
    if (trend.rows.empty())
        return {};
    std::string out = "<section id=\"trend\">\n<h2>Across builds</h2>\n<p class=\"note\">This session and the ones "
                      "of its app before it in the history; a value worse than the builds before it by more than "
                      "their spread is marked.</p>\n<table class=\"summary trend\">\n<thead><tr><th>Build</th>"
                      "<th>Headset</th>";
    for (const std::string& key : trend.keys) {
        const auto row = summary_row_of(key);
        out += "<th>" + html_text(row ? std::string(summary_row_info(*row).caption) : key) + "</th>";
    }
    out += "</tr></thead>\n<tbody>\n";
    for (const ReportTrend::Row& row : trend.rows) {
        out += row.this_session ? "<tr class=\"this\">" : "<tr>";
        out += "<th scope=\"row\">" + html_text(row.build) + (row.this_session ? " (this session)" : "") + "</th><td>" +
               html_text(row.device) + "</td>";
        for (std::size_t k = 0; k < trend.keys.size(); ++k) {
            // Rows may hold fewer values or flags than there are keys: a missing flag counts as
            // not flagged and a missing value shows as a dash.
            const bool flagged = k < row.regressions.size() && row.regressions[k];
            out += flagged ? "<td class=\"change worse\">" : "<td class=\"session\">";
            const auto& value = k < row.values.size() ? row.values[k] : std::nullopt;
            const auto summary_row = summary_row_of(trend.keys[k]);
            // A key that names no summary row shows a dash whatever its value, since value_cell
            // needs the row to format it.
            out += summary_row ? html_text(value_cell(*summary_row, value, "\u2014")) : std::string("\u2014");
            if (flagged)
                out += " (regression)";
            out += "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</tbody></table>\n</section>\n";
}

}  // namespace zarvo
