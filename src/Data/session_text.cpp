/*
 * Turns summaries, comparisons, incidents and clock units into text. Numbers are first rounded by
 * shown_value to the row's decimals, then written by std::to_chars in fixed notation, which
 * ignores the locale, so a cell matches the numbers comparisons use. Words come from SummaryTexts
 * and pass through cell first. add_line then puts tabs between cells and a line feed after each
 * line.
 */
#include "Data/session_text.h"

#include "Data/log_cells.h"

#include <charconv>
#include <cmath>
#include <initializer_list>

namespace zarvo {

namespace {

// Fixed notation, so never an exponent; room for the largest double.
std::string fixed(double value, int decimals)
{
    // The largest double has 309 digits before the point in fixed notation, so a smaller buffer
    // could make to_chars fail.
    char text[400];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    return std::string(text, end);
}

std::string signed_fixed(double value, int decimals)
{
    // Only a positive value gets a "+": to_chars writes the minus of a negative value itself, and
    // zero stays unsigned, so 0 gives "0" and -3 gives "-3".
    std::string text = value > 0 ? "+" : "";
    text += fixed(value, decimals);
    return text;
}

std::string cell(std::string_view text)
{
    // The ends are trimmed first, so the white space left inside is only between words, and each
    // such character becomes one blank.
    std::string out(trim_white_space(text));
    for (char& c : out) {
        if (is_white_space(c))
            c = ' ';
    }
    return out;
}

void add_line(std::string& out, std::initializer_list<std::string> cells)
{
    // Tabs go only between cells: two cells give "a\tb\n", with no trailing tab.
    bool first = true;
    for (const std::string& c : cells) {
        if (!first)
            out += '\t';
        out += c;
        first = false;
    }
    out += '\n';
}

const std::string& caption_of(const SummaryTexts& texts, SummaryRow row)
{
    return texts.captions[static_cast<std::size_t>(row)];
}

}  // namespace

std::string value_cell(SummaryRow row, const std::optional<double>& value, std::string_view no_value)
{
    if (!value)
        return std::string(no_value);
    // to_chars only pads here, because shown_value has already done the rounding.
    return fixed(shown_value(row, *value), summary_row_info(row).decimals);
}

std::string change_cell(SummaryRow row, const RowChange& change, std::string_view no_value)
{
    if (!change.absolute)
        return std::string(no_value);
    // The absolute change is rounded like the values beside it, so a change of 0.04 on a
    // one-decimal row shows as "0.0", with no sign.
    std::string text = signed_fixed(shown_value(row, *change.absolute), summary_row_info(row).decimals);
    if (change.relative) {
        // Adding 0.0 turns -0.0 into 0.0.
        const double percent = std::round(*change.relative * 10) / 10 + 0.0;
        text += " (";
        text += signed_fixed(percent, 1);
        text += "%)";
    }
    return text;
}

std::string summary_text(const SessionSummary& summary, std::string_view column, const SummaryTexts& texts)
{
    // The no-value word is cleaned once and reused for every row that lacks a value.
    const std::string no_value = cell(texts.no_value);
    std::string out;
    add_line(out, {cell(texts.row_heading), cell(column)});
    for (SummaryRow row : summary_rows)
        add_line(out, {cell(caption_of(texts, row)), value_cell(row, summary[row], no_value)});
    return out;
}

std::string comparison_text(const SessionComparison& comparison, const SummaryTexts& texts)
{
    const std::string no_value = cell(texts.no_value);
    std::string out;
    add_line(out, {cell(texts.row_heading), cell(texts.session), cell(texts.reference), cell(texts.change)});
    for (SummaryRow row : summary_rows) {
        add_line(out, {cell(caption_of(texts, row)), value_cell(row, comparison.session[row], no_value),
                       value_cell(row, comparison.reference[row], no_value),
                       change_cell(row, comparison[row], no_value)});
    }
    return out;
}

std::string_view incident_caption(IncidentKind kind)
{
    switch (kind) {
    case IncidentKind::low_fps:
        return "Low FPS";
    case IncidentKind::invalid_frames:
        return "Invalid frames";
    case IncidentKind::cpu_temperature:
        return "CPU temperature";
    case IncidentKind::gpu_temperature:
        return "GPU temperature";
    }
    // Reached only for a value outside the enumerators, which then has an empty caption.
    return "";
}

std::string seconds_text(double seconds)
{
    if (!std::isfinite(seconds))
        return "?";
    // Room for the longest double in fixed notation.
    char text[400];
    const auto end = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 3).ptr;
    std::string out(text, end);
    // Trailing zeros of the three decimals go first, then a bare point: "40.500" becomes "40.5"
    // and "40.000" becomes "40".
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    // A tiny negative time such as -0.0004 prints as "-0.000" and trims to "-0", so it is shown as
    // "0".
    return out == "-0" ? "0" : out;
}

std::string_view clock_note(ClockUnit unit)
{
    switch (unit) {
    case ClockUnit::seconds:
        return "";
    case ClockUnit::milliseconds:
        return "time stamps in milliseconds";
    case ClockUnit::microseconds:
        return "time stamps in microseconds";
    case ClockUnit::nanoseconds:
        return "time stamps in nanoseconds";
    }
    return "";
}

std::string worst_value_cell(const Incident& incident)
{
    switch (incident.kind) {
    case IncidentKind::low_fps:
        return fixed(incident.worst_value, 0) + " FPS";
    case IncidentKind::invalid_frames:
        return fixed(incident.worst_value, 0);
    case IncidentKind::cpu_temperature:
    case IncidentKind::gpu_temperature:
        return fixed(incident.worst_value, 1) + " \u2103";
    }
    return {};
}

}  // namespace zarvo
