/*
 * Renders a session's report as one HTML page. render_report works out the clock, summary,
 * incidents, causes and chart data for the session and its optional reference. It turns each into
 * an HTML or JSON fragment with the helpers in the unnamed namespace, then substitutes them into
 * the page template's @@NAME@@ markers through fill. The chart rows, limits, thresholds and
 * markers reach the page as one JSON object, and the chart scripts are inlined after being altered
 * so they cannot end their script element. suggested_report_name builds a file name from the app
 * and the first sample's local time, and write_report writes the rendered page in one piece.
 */
#include "Report/session_report.h"

#include "Data/incident_cause.h"
#include "Data/session_compare.h"
#include "Data/session_summary.h"
#include "Data/session_text.h"
#include "Report/local_time.h"
#include "Report/report_assets.h"
#include "Report/report_escape.h"
#include "Report/report_markers.h"
#include "Report/report_series.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace zarvo {
namespace {

// Where a row has no value, as on the Session tab.
constexpr std::string_view no_value = "\u2014";

std::string whole(std::size_t value)
{
    return std::to_string(value);
}

// A threshold as the tab's spin boxes show it: "90 %", "50.0 ℃".
std::string fixed(double value, int decimals)
{
    char text[64];
    // to_chars writes no terminator and ignores the locale, so the string is cut at the returned
    // end pointer and the point is always a dot.
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    return std::string(text, end);
}

// "1:23:20" for a duration in seconds.
std::string clock_text(double seconds)
{
    // Negative, non-finite or huge durations give an empty text, which makes facts leave out the
    // clock form; the 1e12 cap keeps the llround result well within long long.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e12)
        return {};
    const auto total = static_cast<long long>(std::llround(seconds));
    char text[48];
    // Hours are not wrapped: 5000 s gives 1:23:20 and 90000 s gives 25:00:00.
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

std::string stamp_text(std::int64_t stamp, ClockUnit unit)
{
    // The stamp is scaled to seconds by the log's clock unit first; one that maps to no local time
    // is shown raw with a note.
    if (const auto time = local_time(stamp_seconds(stamp, unit)))
        return local_time_text(*time);
    return std::to_string(stamp) + " (not a date)";
}

// Caption and value are inserted as they are, so callers must pass escaped text or fixed markup
// such as the &#8451; entity.
void add_fact(std::string& out, std::string_view caption, std::string_view value_html)
{
    out += "<tr><th scope=\"row\">";
    out += caption;
    out += "</th><td>";
    out += value_html;
    out += "</td></tr>\n";
}

std::string facts(const ReportInput& input, const SessionSummary& summary, const SessionSummary* reference)
{
    std::string out;
    add_fact(out, "App", input.app.empty() ? std::string(no_value) : html_text(input.app));
    add_fact(out, "Log file", input.log_file.empty() ? std::string(no_value) : html_text(input.log_file));
    // Without samples there are no stamps or duration to show, so a single row stands in for those
    // facts.
    if (input.samples.empty()) {
        add_fact(out, "Samples", "none");
    } else {
        const ClockUnit unit = summary.clock_unit;
        if (unit != ClockUnit::seconds)
            add_fact(out, "Time stamps", "in " + std::string(clock_unit_name(unit)));
        add_fact(out, "First sample", html_text(stamp_text(input.samples.front().timeStamp, unit)) + " (local time)");
        add_fact(out, "Last sample", html_text(stamp_text(input.samples.back().timeStamp, unit)) + " (local time)");
        const auto& duration = summary[SummaryRow::duration];
        std::string shown = value_cell(SummaryRow::duration, duration, no_value) + " s";
        // A missing duration reaches clock_text as NaN, which gives an empty text, so only the
        // seconds are shown.
        if (const std::string clock = clock_text(duration.value_or(NAN)); !clock.empty())
            shown += " (" + clock + ")";
        add_fact(out, "Duration", html_text(shown));
    }
    if (input.device)
        add_fact(out, "Headset",
                 html_text(input.device->model) + ", serial number " + html_text(input.device->serial));
    if (input.reference)
        add_fact(out, "Reference log file",
                 html_text(input.reference->log_file) +
                     (reference && reference->clock_unit != ClockUnit::seconds
                          ? " (time stamps in " + std::string(clock_unit_name(reference->clock_unit)) + ")"
                          : std::string()));
    // fps_share is a fraction, so 0.9 shows as "90 %", and the temperature gets one decimal, as in
    // "50.0".
    add_fact(out, "Incident thresholds",
             "FPS below " + fixed(input.thresholds.fps_share * 100, 0) +
                 " % of the refresh rate; temperature at or above " + fixed(input.thresholds.temperature, 1) +
                 " &#8451;");
    add_fact(out, "Tool version", html_text(input.tool_version));
    return out;
}

// The Session tab's table: this session's column when it has samples or
// stands alone, the reference's when there is one, the change when both.
std::string summary_table(const SessionSummary& session, bool has_samples, const SessionSummary* reference)
{
    // When a reference stands in for an empty session, the session column is left out; the change
    // column needs both a sampled session and a reference.
    const bool show_session = has_samples || !reference;
    const bool compare = has_samples && reference;
    std::optional<SessionComparison> comparison;
    if (compare)
        comparison = compare_sessions(session, *reference);

    std::string out = "<table class=\"summary\">\n<thead><tr><th>Summary</th>";
    if (show_session)
        out += "<th>This session</th>";
    if (reference)
        out += "<th>Reference</th>";
    if (compare)
        out += "<th>Change</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (SummaryRow row : summary_rows) {
        out += "<tr data-row=\"" + whole(static_cast<std::size_t>(row)) + "\"><th scope=\"row\">";
        append_html(out, summary_row_info(row).caption);
        out += "</th>";
        if (show_session)
            out += "<td class=\"session\">" + html_text(value_cell(row, session[row], no_value)) + "</td>";
        if (reference)
            out += "<td class=\"reference\">" + html_text(value_cell(row, (*reference)[row], no_value)) + "</td>";
        if (compare) {
            // comparison has a value here because it was computed above whenever compare is true.
            const RowChange& change = (*comparison)[row];
            out += change.worse ? "<td class=\"change worse\">" : "<td class=\"change\">";
            out += html_text(change_cell(row, change, no_value));
            if (change.worse)
                out += "<span class=\"mark\">worse</span>";
            out += "</td>";
        }
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>";
    return out;
}

// A time on the log's clock as an attribute's number.
std::string time_value(double seconds)
{
    std::string out;
    // Uses the same number form as the page data, so data-first and data-last match the chart's x
    // values, and a non-finite time becomes null.
    append_json_number(out, seconds);
    return out;
}

std::string incident_rows(const std::vector<Incident>& incidents,
                          const std::vector<std::optional<CauseFinding>>& causes, const SessionClock& clock,
                          const std::vector<std::string>& screen_cells)
{
    // Even without incidents the table body gets one row, spanning the six columns the rows below
    // fill.
    if (incidents.empty())
        return "<tr><td colspan=\"6\">No incidents.</td></tr>\n";
    std::string out;
    // Only the first report_incident_limit incidents are listed, and incident_note tells about the
    // rest. causes is indexed by the same position without a check, so it needs an entry for every
    // listed incident; screen_cells may be shorter.
    const std::size_t shown = std::min(incidents.size(), report_incident_limit);
    for (std::size_t i = 0; i < shown; ++i) {
        const Incident& incident = incidents[i];
        // Its first and last sample on the log's clock, where the charts have them.
        const double first = clock.time_of(incident.first);
        // An incident of length zero is taken as one sample, so last is never before first; length
        // 3 from sample 10 puts last at sample 12.
        const double last = clock.time_of(incident.first + std::max<std::size_t>(incident.length, 1) - 1);
        out += "<tr tabindex=\"0\" data-first=\"" + time_value(first) + "\" data-last=\"" + time_value(last) +
               "\"><td>";
        out += incident_caption(incident.kind);
        out += "</td><td>" + seconds_text(first) + "</td><td>" + whole(incident.length) + "</td><td>";
        append_html(out, worst_value_cell(incident));
        out += "</td><td class=\"cause\">";
        if (const auto& found = causes[i]) {
            append_html(out, cause_caption(found->cause));
            out += "</td><td class=\"evidence\">";
            append_html(out, evidence_text(*found));
        } else {
            out += "</td><td class=\"evidence\">";
        }
        out += "</td>";
        // Screen cells arrive as finished HTML; incidents past the end of screen_cells get no
        // extra cell.
        if (i < screen_cells.size())
            out += screen_cells[i];
        out += "</tr>\n";
    }
    return out;
}

// "Causes: 5 GPU-bound, 2 thermal throttling", over every incident.
std::string cause_counts(const std::vector<std::optional<CauseFinding>>& causes)
{
    const std::string line = cause_count_line(causes);
    // An empty line from cause_count_line leaves out the whole paragraph rather than printing a
    // bare "Causes:".
    if (line.empty())
        return {};
    return "<p class=\"causes\">Causes: " + html_text(line) + "</p>";
}

std::string incident_note(std::size_t count)
{
    if (count <= report_incident_limit)
        return {};
    return "<p class=\"note\">The first " + whole(report_incident_limit) + " of " + whole(count) +
           " incidents are listed.</p>";
}

std::string chart_note(const ChartData& charts, std::size_t samples, std::size_t reference_samples)
{
    if (!charts.reduced())
        return {};
    // The count quoted is the longer log's, since the longer log decides the reduction: 150000
    // session samples against a 90000-sample reference quote 150000.
    const std::size_t longest = std::max(samples, reference_samples);
    return "<p class=\"note\" id=\"reduced-note\">" + whole(longest) +
           " samples are too many to draw one by one: the charts show the lowest and the highest value of "
           "every " +
           whole(charts.bucket) + " samples. The summary and the incidents count every sample.</p>";
}

std::string page_data(const ReportInput& input, const ChartData& charts, const SessionMarkers& placed,
                      const SessionClock& clock)
{
    std::string out = "{\"app\":";
    // Reserves about 40 characters per chart row plus a fixed margin, because the numeric arrays
    // make up most of the text.
    out.reserve(charts.x.size() * 40 + 1024);
    append_json_string(out, input.app);
    out += ",\"log_file\":";
    append_json_string(out, input.log_file);
    out += ",\"reference_log_file\":";
    if (input.reference)
        append_json_string(out, input.reference->log_file);
    else
        out += "null";
    out += ",\"samples\":" + whole(input.samples.size());
    out += ",\"reference_samples\":" + whole(input.reference ? input.reference->samples.size() : 0);
    out += ",\"bucket\":" + whole(charts.bucket);
    out += ",\"thresholds\":{\"fps_share\":";
    append_json_number(out, input.thresholds.fps_share);
    out += ",\"temperature\":";
    append_json_number(out, input.thresholds.temperature);
    out += "},\"limits\":{\"refresh_rate\":";
    // The limits are split into three parallel arrays with one entry per refresh rate, so the page
    // reads them by the same index.
    std::vector<double> rates, fps_limits, budgets;
    for (const RefreshLimits& limits : charts.limits) {
        rates.push_back(limits.refresh_rate);
        fps_limits.push_back(limits.fps_limit);
        budgets.push_back(limits.frame_budget);
    }
    append_json_numbers(out, rates);
    out += ",\"fps_limit\":";
    append_json_numbers(out, fps_limits);
    out += ",\"frame_budget\":";
    append_json_numbers(out, budgets);
    out += "},\"x\":";
    append_json_numbers(out, charts.x);
    // Which log each row belongs to; without a reference every row is the session's.
    if (input.reference) {
        out += ",\"owners\":[";
        for (std::size_t i = 0; i < charts.owners.size(); ++i) {
            if (i > 0)
                out += ',';
            out += static_cast<char>('0' + charts.owners[i]);
        }
        out += ']';
    }
    out += ",\"columns\":{";
    bool first = true;
    for (std::size_t c = 0; c < chart_column_count; ++c) {
        // A reference column is skipped only when empty, that is without a reference; session
        // columns are always written, even with no rows.
        if (charts.columns[c].empty() && c >= static_cast<std::size_t>(ChartColumn::reference_fps))
            continue;
        if (!first)
            out += ',';
        first = false;
        out += '"';
        out += chart_column_name(static_cast<ChartColumn>(c));
        out += "\":";
        append_json_numbers(out, charts.columns[c]);
    }
    out += "},\"markers\":";
    // Markers are written against the session's clock, the same one the chart rows use.
    append_marker_data(out, placed, clock);
    out += "}";
    return out;
}

// The script as it may stand inside a <script> element: no source map to
// look for, and no "</script" or "<!--" that would end or bend the element.
std::string inline_script(std::string_view script)
{
    // Cuts from the last sourceMappingURL comment to the end of the script.
    if (const auto map = script.rfind("//# sourceMappingURL="); map != std::string_view::npos)
        script = script.substr(0, map);
    std::string out;
    out.reserve(script.size());
    for (std::size_t i = 0; i < script.size(); ++i) {
        const std::string_view rest = script.substr(i);
        // A "</" followed by "script" in any case becomes "<\/" with the slash skipped, so
        // "</SCRIPT" is written "<\/SCRIPT"; JavaScript reads "\/" in a string or pattern as "/".
        // All eight characters must be present for the match.
        if (rest.size() >= 8 && rest[0] == '<' && rest[1] == '/') {
            std::string word(rest.substr(2, 6));
            for (char& c : word)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (word == "script") {
                out += "<\\/";
                ++i;
                continue;
            }
        }
        if (rest.substr(0, 4) == "<!--") {
            out += "<\\!--";
            continue;
        }
        out += script[i];
    }
    return out;
}

const std::string& library_script()
{
    // Built on first use and kept for the life of the process; a function-local static is
    // initialized once, even across threads.
    static const std::string script = inline_script(report_assets::chart_library());
    return script;
}

const std::string& sync_script()
{
    static const std::string script = inline_script(report_assets::chart_sync());
    return script;
}

// The template with each @@NAME@@ replaced by its part. A marker without a
// part is a template out of step with this code.
std::string fill(std::string_view page, const std::map<std::string_view, std::string_view>& parts)
{
    // The reserve counts the template and each part once, which covers the usual case of one
    // marker per part.
    std::size_t size = page.size();
    for (const auto& [name, part] : parts)
        size += part.size();
    std::string out;
    out.reserve(size);
    // Each pass copies the text up to the next marker, then that marker's part, then drops the
    // template through the closing @@. Parts are never scanned for markers, so "a@@X@@b" with X as
    // "@@" gives "a@@b".
    for (;;) {
        const std::size_t open = page.find("@@");
        if (open == std::string_view::npos)
            break;
        const std::size_t close = page.find("@@", open + 2);
        // A lone @@ is a template fault and is thrown rather than copied into the page.
        if (close == std::string_view::npos)
            throw std::logic_error("The report template has an unclosed marker");
        const std::string_view name = page.substr(open + 2, close - open - 2);
        const auto part = parts.find(name);
        if (part == parts.end())
            throw std::logic_error("The report template has an unknown marker " + std::string(name));
        out += page.substr(0, open);
        out += part->second;
        page.remove_prefix(close + 2);
    }
    out += page;
    return out;
}

// File names may hold neither these nor control characters on some system.
bool unsafe_in_name(unsigned char c)
{
    return c < 0x20 || c == 0x7F || std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string name_part(std::string_view app)
{
    std::string name;
    for (char c : app)
        name += unsafe_in_name(static_cast<unsigned char>(c)) ? '_' : c;
    // Windows drops trailing dots and blanks; leading ones hide or confuse.
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    while (!name.empty() && (name.front() == '.' || name.front() == ' '))
        name.erase(name.begin());
    // Short enough for every file system, never cut inside a UTF-8 sequence.
    constexpr std::size_t longest = 80;
    // Cuts at 80 bytes, stepping back over UTF-8 continuation bytes (10xxxxxx) so that a character
    // cut in the middle is dropped whole.
    if (name.size() > longest) {
        std::size_t cut = longest;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    std::string upper;
    // Windows device names are reserved even with an extension, so only the part before the first
    // dot is compared, ignoring case: "con.log" and "Con" both gain a leading underscore.
    for (char c : name.substr(0, name.find('.')))
        upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    static const std::array<std::string_view, 22> reserved = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    if (std::find(reserved.begin(), reserved.end(), upper) != reserved.end())
        name = "_" + name;
    // A name left empty after cleaning becomes "session", the same fallback the page title uses.
    return name.empty() ? "session" : name;
}

}  // namespace

std::string render_report(const ReportInput& input)
{
    // The session clock is computed once and shared by the summary, the charts, the incident rows,
    // the screens and the marker data, so all their times agree.
    const SessionClock clock = session_clock(input.samples);
    const SessionSummary summary = summarize_session(input.samples, clock.unit);
    std::optional<SessionClock> reference_clock;
    std::optional<SessionSummary> reference_summary;
    if (input.reference) {
        reference_clock = session_clock(input.reference->samples);
        reference_summary = summarize_session(input.reference->samples, reference_clock->unit);
    }
    const std::vector<Incident> incidents = find_incidents(input.samples, input.thresholds);
    const auto causes = find_causes(input.samples, incidents, input.thresholds);
    // The reference's ChartLog points into reference_clock, which stays alive for the whole
    // function.
    const ChartData charts =
        chart_data(ChartLog{input.samples, &clock},
                   input.reference ? std::optional<ChartLog>(ChartLog{input.reference->samples, &*reference_clock})
                                   : std::nullopt,
                   input.thresholds.fps_share);

    const std::string shown_app = input.app.empty() ? std::string("session") : input.app;
    const std::string title = "Session report \u2014 " + html_text(shown_app);
    const std::string fact_rows = facts(input, summary, reference_summary ? &*reference_summary : nullptr);
    const std::string table = summary_table(summary, !input.samples.empty(),
                                            reference_summary ? &*reference_summary : nullptr);
    const ScreenParts screens =
        input.screens ? screen_parts(*input.screens, incidents, clock, charts.x.empty() ? 0.0 : charts.x.back())
                      : ScreenParts{};
    const std::string rows = incident_rows(incidents, causes, clock, screens.incident_cells);
    const std::string counts = cause_counts(causes);
    const std::string incidents_note = incident_note(incidents.size());
    const std::string charts_note =
        chart_note(charts, input.samples.size(), input.reference ? input.reference->samples.size() : 0);
    const SessionMarkers placed = place_markers(input.markers, input.samples);
    const auto stretches = summarize_stretches(placed, input.samples);
    std::vector<StretchSummary> reference_stretches;
    if (input.reference)
        reference_stretches = summarize_stretches(place_markers(input.reference->markers, input.reference->samples),
                                                  input.reference->samples);
    // The span is passed by address, so it and reference_stretches must outlive the
    // stretch_section call.
    const std::span<const StretchSummary> reference_span(reference_stretches);
    const std::string stretch_html = stretch_section(placed, stretches, input.reference ? &reference_span : nullptr);
    const std::string trend_html = input.trend ? trend_section(*input.trend) : std::string();
    const std::string data = page_data(input, charts, placed, clock);
    const std::string version = html_text(input.tool_version);

    // Every marker in the template needs an entry here or fill throws; the escaped title fills
    // both TITLE and HEADING.
    return fill(report_assets::page_template(), {
                                                    {"TITLE", title},
                                                    {"HEADING", title},
                                                    {"VERSION", version},
                                                    {"CHART_STYLE", report_assets::chart_style()},
                                                    {"FACTS", fact_rows},
                                                    {"SUMMARY", table},
                                                    {"STRETCHES", stretch_html},
                                                    {"TREND", trend_html},
                                                    {"CHART_NOTE", charts_note},
                                                    {"CAUSE_COUNTS", counts},
                                                    {"INCIDENT_NOTE", incidents_note},
                                                    {"INCIDENTS", rows},
                                                    {"SCREENS", screens.section},
                                                    {"INCIDENT_SCREEN_HEAD", screens.incident_head},
                                                    {"DATA", data},
                                                    {"CHART_LIBRARY", library_script()},
                                                    {"CHART_SYNC", sync_script()},
                                                });
}

std::string suggested_report_name(const ReportInput& input)
{
    std::string name = name_part(input.app);
    if (!input.samples.empty()) {
        // The clock unit is read from the samples again because this path builds no clock or
        // summary.
        const ClockUnit unit = clock_unit(input.samples);
        if (const auto time = local_time(stamp_seconds(input.samples.front().timeStamp, unit))) {
            char stamp[40];
            // The time uses hyphens instead of colons, since unsafe_in_name treats a colon as
            // unsafe in file names.
            std::snprintf(stamp, sizeof stamp, " %04d-%02d-%02d %02d-%02d-%02d", time->year, time->month, time->day,
                          time->hour, time->minute, time->second);
            name += stamp;
        }
    }
    return name + ".html";
}

void write_report(const std::filesystem::path& file, const ReportInput& input, const WriteBytes& write)
{
    // The whole page is rendered in memory before anything is written.
    write_file_whole(file, render_report(input), write);
}

}  // namespace zarvo
