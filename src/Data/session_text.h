#pragma once
// The text forms of a summary: the cells the session review shows, and the
// tab-separated text that "Copy summary" puts on the clipboard. Numbers are
// written the same in every locale: a point before the row's decimals.

#include "Data/session_clock.h"
#include "Data/session_compare.h"
#include "Data/session_incidents.h"
#include "Data/session_summary.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

// The words of the text, already translated by the caller. Blanks and line
// breaks around them are dropped, and a tab or line break inside one becomes
// a blank, so no caption can break a line or a column.
struct SummaryTexts {
    std::array<std::string, summary_row_count> captions;  // in SummaryRow order
    std::string row_heading;  // above the captions
    std::string session;      // above this session's values
    std::string reference;    // above the reference's values
    std::string change;       // above the changes
    std::string no_value;     // where a row has no value
};

// "72.5": the value as shown_value gives it, with the row's decimals; with no
// value, `no_value`.
std::string value_cell(SummaryRow row, const std::optional<double>& value, std::string_view no_value);

// "+1.5 (+2.1%)", "-3", "0": a sign on every nonzero change, then the change
// in percent of the reference, one decimal, when there is one; with no
// change, `no_value`.
std::string change_cell(SummaryRow row, const RowChange& change, std::string_view no_value);

// A heading line (row heading, `column`), then one line per row: caption and
// value. Every line ends in a line feed.
std::string summary_text(const SessionSummary& summary, std::string_view column, const SummaryTexts& texts);

// A heading line, then one line per row: caption, this session, reference and
// change. Every line ends in a line feed.
std::string comparison_text(const SessionComparison& comparison, const SummaryTexts& texts);

// The English name of an incident kind: "Low FPS", "Invalid frames", "CPU
// temperature", "GPU temperature"; also the key of its translation.
std::string_view incident_caption(IncidentKind kind);

// A time in seconds on the log's clock, to the millisecond with no trailing
// zeros: "40", "40.5", "40.012"; the same in every locale.
std::string seconds_text(double seconds);

// What to say of a log's clock: nothing for seconds, else "time stamps in
// milliseconds" (microseconds, nanoseconds); also the key of its translation.
std::string_view clock_note(ClockUnit unit);

// An incident's worst value with its unit: "41 FPS", "3", "52.5 \u2103".
std::string worst_value_cell(const Incident& incident);

}  // namespace zarvo
