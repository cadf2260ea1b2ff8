#pragma once
// Is this session better than a reference one: the change of every summary
// row and whether it is a change for the worse.

#include "Data/session_summary.h"

#include <array>
#include <optional>

namespace zarvo {

// This session against the reference, for one row. Changes are taken between
// the values as shown (see shown_value), so they agree with the two numbers
// beside them; with a value missing on either side there is no change.
struct RowChange {
    std::optional<double> absolute{};  // this session minus the reference, rounded like the row
    std::optional<double> relative{};  // the same in percent of the reference; only for rows
                                       // where that means something, and never from a reference of 0
    bool worse = false;                // a nonzero change against the row's better direction
    bool operator==(const RowChange&) const = default;
};

struct SessionComparison {
    SessionSummary session;
    SessionSummary reference;
    std::array<RowChange, summary_row_count> changes{};

    const RowChange& operator[](SummaryRow row) const& { return changes[static_cast<std::size_t>(row)]; }
    // A copy from a temporary comparison, so that no reference outlives it.
    RowChange operator[](SummaryRow row) && { return changes[static_cast<std::size_t>(row)]; }
    bool operator==(const SessionComparison&) const = default;
};

SessionComparison compare_sessions(const SessionSummary& session, const SessionSummary& reference);

}  // namespace zarvo
