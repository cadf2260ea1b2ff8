/*
 * Turns one summary key's values from earlier sessions into a baseline (lower median, lowest,
 * highest, count) and flags a value that lies on the worse side of that median by more than a
 * margin. regressions_in walks a series of sessions in order and judges each present value against
 * a baseline of up to `count` present values before it, so a value never counts in its own
 * baseline. key_regressions takes the key's better direction and decimals from the summary rows,
 * and median_summary builds a summary of per-key medians over several sessions.
 */
#include "Data/history_baseline.h"

#include "Data/summary_keys.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zarvo {

std::optional<Baseline> baseline_of(std::span<const double> values)
{
    if (values.empty())
        return std::nullopt;
    // The values are copied because nth_element reorders them; minmax_element reads the untouched
    // span.
    std::vector<double> sorted(values.begin(), values.end());
    // Nearest rank, as the summary's percentiles: the lower of two middles.
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>((sorted.size() - 1) / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    return Baseline{*middle, *lowest, *highest, static_cast<int>(values.size())};
}

double regression_margin(const Baseline& baseline, int decimals)
{
    const double step = std::pow(10.0, -decimals);
    // Example: values 10, 11, 12 at one decimal give spread 2, step 0.1 and 11 / 100 = 0.11, so
    // the margin is 2. Three builds that all gave 50 at zero decimals give max(0, 1, 0.5) = 1.
    return std::max({baseline.highest - baseline.lowest, step, std::abs(baseline.median) / 100});
}

bool is_regression(double value, const Baseline& baseline, Better better, int decimals)
{
    if (baseline.sessions < regression_min_sessions || better == Better::neither)
        return false;
    // Positive when the value is worse: for a higher-is-better key a median of 72 and a value of
    // 70 give 2.
    const double worse_by = better == Better::higher ? baseline.median - value : value - baseline.median;
    return worse_by > regression_margin(baseline, decimals);
}

std::vector<bool> key_regressions(std::string_view key, std::span<const std::optional<double>> values, int count)
{
    const auto row = summary_row_of(key);
    // An unknown key gets one false flag per value, so callers can still index the result
    // alongside `values`.
    if (!row)
        return std::vector<bool>(values.size(), false);
    const SummaryRowInfo& info = summary_row_info(*row);
    return regressions_in(values, count, info.better, info.decimals);
}


SessionSummary median_summary(std::span<const KeyValues> sessions)
{
    SessionSummary summary;
    for (const SummaryKey& key : summary_keys) {
        std::vector<double> values;
        for (const KeyValues& session : sessions)
            if (const auto found = session.find(std::string(key.key)); found != session.end())
                values.push_back(found->second);
        if (const auto baseline = baseline_of(values))
            summary[key.row] = baseline->median;
    }
    return summary;
}

std::vector<bool> regressions_in(std::span<const std::optional<double>> values, int count, Better better, int decimals)
{
    std::vector<bool> flags(values.size(), false);
    std::vector<double> before;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i])
            continue;
        // A negative count acts as 0: the span is empty, baseline_of gives nothing and the flag
        // stays false.
        const std::size_t used = std::min(before.size(), static_cast<std::size_t>(std::max(count, 0)));
        // The span's last `used` values are the most recent: with count 5 and seven earlier
        // values, the five newest are taken.
        if (const auto baseline = baseline_of(std::span<const double>(before).last(used)))
            flags[i] = is_regression(*values[i], *baseline, better, decimals);
        // Appended after judging, so the value joins only later baselines; a missing value is
        // neither judged nor added.
        before.push_back(*values[i]);
    }
    return flags;
}

}  // namespace zarvo
