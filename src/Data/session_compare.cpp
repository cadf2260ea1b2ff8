/*
 * Compares two session summaries row by row: for each row, the difference between the shown
 * values, a percentage where the row allows one, and whether it goes against the row's better
 * direction.
 */
#include "Data/session_compare.h"

#include <cmath>

namespace zarvo {

namespace {

RowChange change_of(SummaryRow row, const std::optional<double>& session, const std::optional<double>& reference)
{
    RowChange change;
    if (!session || !reference)
        return change;
    const SummaryRowInfo& info = summary_row_info(row);
    const double now = shown_value(row, *session);
    const double before = shown_value(row, *reference);
    // Rounded again: 0.3 - 0.2 is 0.09999999999999998 in double.
    const double absolute = shown_value(row, now - before);
    change.absolute = absolute;
    // With a reference of 0.2 and a session of 0.3 the change is 0.1 and the relative change 50%.
    // It is taken of |before| so its sign follows the absolute change.
    if (info.relative_change && before != 0)
        change.relative = 100.0 * absolute / std::fabs(before);
    change.worse = (info.better == Better::higher && absolute < 0) || (info.better == Better::lower && absolute > 0);
    return change;
}

}  // namespace

SessionComparison compare_sessions(const SessionSummary& session, const SessionSummary& reference)
{
    SessionComparison comparison{session, reference, {}};
    for (SummaryRow row : summary_rows)
        comparison.changes[static_cast<std::size_t>(row)] = change_of(row, session[row], reference[row]);
    return comparison;
}

}  // namespace zarvo
