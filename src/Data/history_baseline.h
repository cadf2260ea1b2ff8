#pragma once
// What the builds before a session say about one summary key: the median of
// their values and how far they spread, and whether a new value is worse than
// that by more than the sessions' own noise.

#include "Data/history_entry.h"
#include "Data/session_summary.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zarvo {

inline constexpr int default_baseline_sessions = 5;
// Fewer sessions than this say too little about a key's noise to flag a regression.
inline constexpr int regression_min_sessions = 3;

struct Baseline {
    double median = 0;  // the lower median of an even count, as summaries take it
    double lowest = 0;
    double highest = 0;
    int sessions = 0;
};

// Nothing when no value is given.
std::optional<Baseline> baseline_of(std::span<const double> values);

// The change a value must exceed, away from the median in the worse
// direction, to be a regression: the baseline's whole spread, and never less
// than the smallest step the key shows nor a hundredth of the median, so that
// builds that all gave the same figure do not flag its rounding.
double regression_margin(const Baseline& baseline, int decimals);

// True when `value` is worse than the baseline by more than its margin; never
// for a key without a better direction or a baseline of fewer than
// regression_min_sessions.
bool is_regression(double value, const Baseline& baseline, Better better, int decimals);


// The median of each summary key over `sessions`, as a summary that gates can
// compare with; a key no session has stays empty.
SessionSummary median_summary(std::span<const KeyValues> sessions);

// For each value in order, whether it regresses against the baseline of the
// `count` values before it that exist.
std::vector<bool> regressions_in(std::span<const std::optional<double>> values, int count, Better better, int decimals);

// regressions_in with the better direction and decimals of the summary key
// `key`; none for a key the summary does not know.
std::vector<bool> key_regressions(std::string_view key, std::span<const std::optional<double>> values,
                                  int count = default_baseline_sessions);

}  // namespace zarvo
