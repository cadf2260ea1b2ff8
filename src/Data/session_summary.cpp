#include "Data/session_summary.h"

#include "Data/session_warmth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace zarvo {

namespace {

// Captions follow the window's own spelling ("Utilization").
constexpr std::array<SummaryRowInfo, summary_row_count> row_infos = {{
    {"Samples", 0, Better::neither, true},
    {"Duration (s)", 0, Better::neither, true},
    {"FPS average", 1, Better::higher, true},
    {"FPS minimum", 0, Better::higher, true},
    {"FPS 1% low", 1, Better::higher, true},
    {"Frame time median (ms)", 0, Better::lower, true},
    {"Frame time 95th percentile (ms)", 0, Better::lower, true},
    {"Frame time 99th percentile (ms)", 0, Better::lower, true},
    {"Invalid frames", 0, Better::lower, true},
    // Shares, utilisation and temperatures change in points: a percent of a
    // percent, or of degrees Celsius, would mislead.
    {"Samples with invalid frames (%)", 1, Better::lower, false},
    {"CPU utilization average (%)", 1, Better::lower, false},
    {"CPU utilization maximum (%)", 0, Better::lower, false},
    {"GPU utilization average (%)", 1, Better::lower, false},
    {"GPU utilization maximum (%)", 0, Better::lower, false},
    {"CPU temperature maximum (\u2103)", 1, Better::lower, false},
    {"GPU temperature maximum (\u2103)", 1, Better::lower, false},
    {"Used memory maximum (MB)", 0, Better::lower, true},
    {"Available memory minimum (MB)", 0, Better::higher, true},
    {"Headroom median (%)", 1, Better::higher, false},
    {"Headroom 5th percentile (%)", 1, Better::higher, false},
    {"FPS drop when warm (%)", 1, Better::lower, false},
    {"CPU temperature at start (\u2103)", 1, Better::neither, false},
    {"CPU temperature at end (\u2103)", 1, Better::lower, false},
    {"GPU temperature at start (\u2103)", 1, Better::neither, false},
    {"GPU temperature at end (\u2103)", 1, Better::lower, false},
    {"Display refresh rate (Hz)", 0, Better::neither, false},
}};

double as_double(std::int64_t value)
{
    return static_cast<double>(value);
}

// The greatest of the finite values put in, if any.
class FiniteMaximum {
public:
    void add(double value)
    {
        if (std::isfinite(value) && !(maximum_ && *maximum_ >= value))
            maximum_ = value;
    }
    std::optional<double> value() const { return maximum_; }

private:
    std::optional<double> maximum_;
};

// The most frequent value. Runs of equal values, the usual case for a refresh
// rate, cost one map update per run rather than one per sample.
class MostFrequent {
public:
    void add(std::int64_t value)
    {
        if (run_length_ > 0 && value == run_value_) {
            ++run_length_;
            return;
        }
        flush();
        run_value_ = value;
        run_length_ = 1;
    }

    // A tie goes to the higher value: rows that lack the column (0) then
    // never win a tie against a real rate.
    std::optional<std::int64_t> value()
    {
        flush();
        std::optional<std::int64_t> best;
        std::size_t best_count = 0;
        for (const auto& [candidate, count] : counts_) {
            if (count > best_count || (count == best_count && best && candidate > *best)) {
                best = candidate;
                best_count = count;
            }
        }
        return best;
    }

private:
    void flush()
    {
        if (run_length_ > 0)
            counts_[run_value_] += run_length_;
        run_length_ = 0;
    }

    std::unordered_map<std::int64_t, std::size_t> counts_;
    std::int64_t run_value_ = 0;
    std::size_t run_length_ = 0;
};

// Rank ceil(percent × n / 100), counted from 1, in whole numbers so that no
// rounding of a product can move it.
std::size_t nearest_rank(std::size_t percent, std::size_t n)
{
    return std::max<std::size_t>(1, (percent * n + 99) / 100);
}

// The median, 95th and 99th percentile of `values`, which it reorders. Each
// selection works on the part above the previous one, which already holds
// every greater value.
std::array<std::int64_t, 3> frame_time_percentiles(std::span<std::int64_t> values)
{
    std::array<std::int64_t, 3> result{};
    const std::array<std::size_t, 3> percents = {50, 95, 99};
    auto from = values.begin();
    for (std::size_t i = 0; i < percents.size(); ++i) {
        const auto at = values.begin() + static_cast<std::ptrdiff_t>(nearest_rank(percents[i], values.size()) - 1);
        std::nth_element(from, at, values.end());
        result[i] = *at;
        from = at;
    }
    return result;
}

// The average of the lowest max(1, n / 100) values (n / 100 rounded down),
// reordering `values`.
double one_percent_low(std::span<std::int64_t> values)
{
    const std::size_t count = std::max<std::size_t>(1, values.size() / 100);
    const auto last = values.begin() + static_cast<std::ptrdiff_t>(count - 1);
    std::nth_element(values.begin(), last, values.end());
    const double sum = std::accumulate(values.begin(), std::next(last), 0.0,
                                       [](double total, std::int64_t v) { return total + as_double(v); });
    return sum / static_cast<double>(count);
}

}  // namespace

const SummaryRowInfo& summary_row_info(SummaryRow row)
{
    return row_infos.at(static_cast<std::size_t>(row));
}

double shown_value(SummaryRow row, double value)
{
    const double scale = std::pow(10.0, summary_row_info(row).decimals);
    const double scaled = value * scale;
    if (!std::isfinite(scaled))
        return value;
    // Adding 0.0 turns -0.0 into 0.0.
    return std::round(scaled) / scale + 0.0;
}

SessionSummary summarize_session(std::span<const ZarvoData> samples, std::optional<ClockUnit> unit)
{
    SessionSummary summary;
    summary.clock_unit = unit.value_or(ClockUnit::seconds);
    const std::size_t n = samples.size();
    summary[SummaryRow::samples] = static_cast<double>(n);
    if (n == 0)
        return summary;

    double fps_sum = 0;
    double cpu_sum = 0;
    double gpu_sum = 0;
    double invalid_total = 0;
    std::size_t with_invalid = 0;
    std::int64_t fps_minimum = std::numeric_limits<std::int64_t>::max();
    std::int64_t cpu_maximum = std::numeric_limits<std::int64_t>::min();
    std::int64_t gpu_maximum = std::numeric_limits<std::int64_t>::min();
    std::int64_t used_maximum = std::numeric_limits<std::int64_t>::min();
    std::int64_t available_minimum = std::numeric_limits<std::int64_t>::max();
    FiniteMaximum cpu_temperature;
    FiniteMaximum gpu_temperature;
    MostFrequent refresh_rate;
    HeadroomPercentiles headroom;
    // The one scratch copy the selections work in: frame times, then FPS
    // values, filled in the same pass so that the samples are read once.
    std::vector<std::int64_t> scratch(2 * n);
    auto frame_times = scratch.begin();
    auto fps_values = scratch.begin() + static_cast<std::ptrdiff_t>(n);

    // The stamps' unit from the same pass, unless it is given.
    ClockUnitCount unit_count;
    std::int64_t previous_stamp = samples.front().timeStamp;
    for (const ZarvoData& s : samples) {
        if (!unit) {
            unit_count.add_step(previous_stamp, s.timeStamp);
            previous_stamp = s.timeStamp;
        }
        fps_sum += as_double(s.fps);
        cpu_sum += as_double(s.cpu_utilization);
        gpu_sum += as_double(s.gpu_utilization);
        invalid_total += as_double(s.invalid_frame);
        if (s.invalid_frame > 0)
            ++with_invalid;
        fps_minimum = std::min(fps_minimum, s.fps);
        cpu_maximum = std::max(cpu_maximum, s.cpu_utilization);
        gpu_maximum = std::max(gpu_maximum, s.gpu_utilization);
        used_maximum = std::max(used_maximum, s.used_memory);
        available_minimum = std::min(available_minimum, s.available_memory);
        cpu_temperature.add(s.cpu_temperature.value);
        gpu_temperature.add(s.gpu_temperature.value);
        refresh_rate.add(s.display_refresh_rate);
        headroom.add(s);
        *frame_times++ = s.frameTime;
        *fps_values++ = s.fps;
    }

    summary.clock_unit = unit ? *unit : unit_count.unit();
    const double count = static_cast<double>(n);
    // Exact where it can be, and garbage must not overflow.
    const std::int64_t first = samples.front().timeStamp;
    const std::int64_t last = samples.back().timeStamp;
    const double stamps = (first < 0) == (last < 0) ? as_double(last - first) : as_double(last) - as_double(first);
    summary[SummaryRow::duration] = stamps / ticks_per_second(summary.clock_unit);
    summary[SummaryRow::fps_average] = fps_sum / count;
    summary[SummaryRow::fps_minimum] = as_double(fps_minimum);
    summary[SummaryRow::invalid_frames_total] = invalid_total;
    summary[SummaryRow::invalid_frames_share] = 100.0 * static_cast<double>(with_invalid) / count;
    summary[SummaryRow::cpu_utilization_average] = cpu_sum / count;
    summary[SummaryRow::cpu_utilization_maximum] = as_double(cpu_maximum);
    summary[SummaryRow::gpu_utilization_average] = gpu_sum / count;
    summary[SummaryRow::gpu_utilization_maximum] = as_double(gpu_maximum);
    summary[SummaryRow::cpu_temperature_maximum] = cpu_temperature.value();
    summary[SummaryRow::gpu_temperature_maximum] = gpu_temperature.value();
    summary[SummaryRow::used_memory_maximum] = as_double(used_maximum);
    summary[SummaryRow::available_memory_minimum] = as_double(available_minimum);
    if (const auto rate = refresh_rate.value())
        summary[SummaryRow::display_refresh_rate] = as_double(*rate);

    const std::span<std::int64_t> all(scratch);
    const auto [median, p95, p99] = frame_time_percentiles(all.first(n));
    summary[SummaryRow::frame_time_median] = as_double(median);
    summary[SummaryRow::frame_time_p95] = as_double(p95);
    summary[SummaryRow::frame_time_p99] = as_double(p99);
    summary[SummaryRow::fps_one_percent_low] = one_percent_low(all.last(n));
    headroom.fill(summary);
    add_warm_rows(samples, summary);
    return summary;
}

}  // namespace zarvo
