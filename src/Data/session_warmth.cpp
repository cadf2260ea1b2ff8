#include "Data/session_warmth.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zarvo {

namespace {

// Nearest-rank percentile of `values`, which it reorders: rank
// ceil(percent × n / 100), counted from 1.
double percentile(std::vector<double>& values, std::size_t percent)
{
    const std::size_t rank = std::max<std::size_t>(1, (percent * values.size() + 99) / 100);
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(rank - 1);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

template <typename Get>
std::optional<double> stretch_median(std::span<const ZarvoData> stretch, Get get, std::vector<double>& scratch)
{
    scratch.clear();
    for (const ZarvoData& s : stretch) {
        const double value = get(s);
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
    return std::min(warm_stretch_samples, sample_count / 5);
}

std::optional<double> headroom_of(const ZarvoData& sample)
{
    if (sample.display_refresh_rate <= 0)
        return std::nullopt;
    return 100.0 * (1.0 - static_cast<double>(sample.frameTime) * static_cast<double>(sample.display_refresh_rate) /
                              1000.0);
}

void add_warmth_rows(std::span<const ZarvoData> samples, SessionSummary& summary)
{
    std::vector<double> scratch;
    scratch.reserve(samples.size());
    for (const ZarvoData& s : samples) {
        if (const auto headroom = headroom_of(s))
            scratch.push_back(*headroom);
    }
    if (!scratch.empty()) {
        summary[SummaryRow::headroom_median] = percentile(scratch, 50);
        summary[SummaryRow::headroom_p5] = percentile(scratch, 5);
    }

    const std::size_t stretch = warm_stretch_length(samples.size());
    if (stretch == 0)
        return;
    const auto first = samples.first(stretch);
    const auto last = samples.last(stretch);
    const auto fps = [](const ZarvoData& s) { return static_cast<double>(s.fps); };
    const auto cpu = [](const ZarvoData& s) { return s.cpu_temperature.value; };
    const auto gpu = [](const ZarvoData& s) { return s.gpu_temperature.value; };
    const auto cold = stretch_median(first, fps, scratch);
    const auto warm = stretch_median(last, fps, scratch);
    if (cold && warm && *cold > 0)
        summary[SummaryRow::warm_fps_drop] = 100.0 * (*cold - *warm) / *cold;
    summary[SummaryRow::cpu_temperature_start] = stretch_median(first, cpu, scratch);
    summary[SummaryRow::cpu_temperature_end] = stretch_median(last, cpu, scratch);
    summary[SummaryRow::gpu_temperature_start] = stretch_median(first, gpu, scratch);
    summary[SummaryRow::gpu_temperature_end] = stretch_median(last, gpu, scratch);
}

}  // namespace zarvo
