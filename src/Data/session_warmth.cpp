/*
 * Fills the summary rows for frame-budget headroom and for how a session changes between its first
 * and last samples. HeadroomPercentiles keeps each sample's frame time times refresh rate through
 * add; fill then turns the stored products into headroom percentiles, so every add must come
 * before fill. add_warm_rows compares medians of an equal-length first and last stretch.
 * add_warmth_rows runs both over one span, in the same order summarize_session uses.
 */
#include "Data/session_warmth.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zarvo {

namespace {

// Nearest-rank percentile of `values`, which it reorders: rank
// ceil(percent × n / 100), counted from 1.
double percentile(std::vector<double>& values, std::size_t percent)
{
    // Integer arithmetic gives the ceiling: 4 values at 50 percent give (200 + 99) / 100 = 2, the
    // second smallest. max keeps the rank at least 1.
    const std::size_t rank = std::max<std::size_t>(1, (percent * values.size() + 99) / 100);
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(rank - 1);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

template <typename Get>
std::optional<double> stretch_median(std::span<const ZarvoData> stretch, Get get, std::vector<double>& scratch)
{
    // One scratch vector is cleared and refilled for each of the five medians, so it is allocated
    // only once.
    scratch.clear();
    for (const ZarvoData& s : stretch) {
        const double value = get(s);
        // Non-finite values are skipped; a stretch with none left has no median.
        if (std::isfinite(value))
            scratch.push_back(value);
    }
    if (scratch.empty())
        return std::nullopt;
    return percentile(scratch, 50);
}

}  // namespace

std::size_t warm_stretch_length(std::size_t sample_count)
{
    // A stretch is at most a fifth of the session, so the first and last stretches never overlap.
    // Under five samples the length is 0, and no warm rows are set.
    return std::min(warm_stretch_samples, sample_count / 5);
}

std::optional<double> headroom_of(const ZarvoData& sample)
{
    if (sample.display_refresh_rate <= 0)
        return std::nullopt;
    // A frame time of 11 at 72 Hz uses 11 × 72 / 1000 = 0.792 of the budget, which leaves a
    // headroom of 20.8.
    return 100.0 * (1.0 - static_cast<double>(sample.frameTime) * static_cast<double>(sample.display_refresh_rate) /
                              1000.0);
}

void HeadroomPercentiles::add(const ZarvoData& sample)
{
    if (sample.display_refresh_rate <= 0)
        return;
    // In double: garbage must not overflow; a headset's figures are exact either way.
    const double product = static_cast<double>(sample.frameTime) * static_cast<double>(sample.display_refresh_rate);
    ++total_;
    // Products in [0, counted_below) are tallied in a table indexed by the product's whole part.
    // The table is allocated only when the first such product arrives.
    if (product >= 0 && product < static_cast<double>(counted_below)) {
        if (counts_.empty())
            counts_.assign(counted_below, 0);
        ++counts_[static_cast<std::size_t>(product)];
        return;
    }
    // Other products go to a list. They are clamped at ±9e18, below the int64 limits, so the
    // conversion stays in range.
    others_.push_back(product >= 9e18 ? INT64_MAX : product <= -9e18 ? INT64_MIN : static_cast<std::int64_t>(product));
}

void HeadroomPercentiles::fill(SessionSummary& summary) const
{
    // With no sample at a positive refresh rate, both headroom rows stay empty.
    if (total_ == 0)
        return;
    // fill is const, so it sorts a copy. Negatives come first, and lower_bound counts them.
    std::vector<std::int64_t> others = others_;
    std::sort(others.begin(), others.end());
    const auto below = std::lower_bound(others.begin(), others.end(), std::int64_t{0});
    const auto negative = static_cast<std::size_t>(below - others.begin());
    // The product of rank `rank` (from 1) in rising order: negatives, then the
    // table, then the large ones.
    const auto product_of_rank = [&](std::size_t rank) -> double {
        if (rank <= negative)
            return static_cast<double>(others[rank - 1]);
        std::size_t seen = negative;
        for (std::size_t p = 0; p < counts_.size(); ++p) {
            seen += counts_[p];
            if (seen >= rank)
                return static_cast<double>(p);
        }
        // Past the table: the rank falls among the values in others that are at least
        // counted_below, which follow the negatives.
        return static_cast<double>(others[negative + (rank - seen) - 1]);
    };
    // Headroom of rank r rising is the product of rank n − r + 1 rising.
    const auto headroom_percentile = [&](std::size_t percent) {
        // Headroom falls as the product rises, so for 100 samples the 5th percentile, rank 5, is
        // the product of rank 96, the fifth largest.
        const std::size_t rank = std::max<std::size_t>(1, (percent * total_ + 99) / 100);
        return 100.0 * (1.0 - product_of_rank(total_ - rank + 1) / 1000.0);
    };
    summary[SummaryRow::headroom_median] = headroom_percentile(50);
    summary[SummaryRow::headroom_p5] = headroom_percentile(5);
}

void add_warm_rows(std::span<const ZarvoData> samples, SessionSummary& summary)
{
    const std::size_t stretch = warm_stretch_length(samples.size());
    if (stretch == 0)
        return;
    std::vector<double> scratch;
    scratch.reserve(stretch);
    const auto first = samples.first(stretch);
    const auto last = samples.last(stretch);
    const auto fps = [](const ZarvoData& s) { return static_cast<double>(s.fps); };
    const auto cpu = [](const ZarvoData& s) { return s.cpu_temperature.value; };
    const auto gpu = [](const ZarvoData& s) { return s.gpu_temperature.value; };
    const auto cold = stretch_median(first, fps, scratch);
    const auto warm = stretch_median(last, fps, scratch);
    // The drop needs a positive cold median to divide by: 72 FPS, then 60, give 100 × 12 / 72 =
    // 16.7.
    if (cold && warm && *cold > 0)
        summary[SummaryRow::warm_fps_drop] = 100.0 * (*cold - *warm) / *cold;
    // These assignments can leave a row empty when a stretch has no finite temperature.
    summary[SummaryRow::cpu_temperature_start] = stretch_median(first, cpu, scratch);
    summary[SummaryRow::cpu_temperature_end] = stretch_median(last, cpu, scratch);
    summary[SummaryRow::gpu_temperature_start] = stretch_median(first, gpu, scratch);
    summary[SummaryRow::gpu_temperature_end] = stretch_median(last, gpu, scratch);
}

void add_warmth_rows(std::span<const ZarvoData> samples, SessionSummary& summary)
{
    // A separate pass over the samples gives the same rows that summarize_session fills from its
    // combined pass.
    HeadroomPercentiles headroom;
    for (const ZarvoData& s : samples)
        headroom.add(s);
    headroom.fill(summary);
    add_warm_rows(samples, summary);
}

}  // namespace zarvo
