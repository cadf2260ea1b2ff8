/*
 * Gives each low-fps or invalid-frames incident of a log a likely cause with the figures that
 * support it. For one incident, MedianTaker takes nearest-rank medians over the incident's samples
 * and over up to baseline_samples samples just before it. The rules are then tried in a fixed
 * order (thermal throttling, memory pressure, GPU-bound, CPU-bound, compositor); the first finding
 * wins, and "unknown" with the main figures is the fallback. A finding holds a wording with %1, %2
 * … placeholders and its figures, which fill_figures joins into text. find_causes shares one
 * MedianTaker across all incidents so its scratch columns are reused.
 */
#include "Data/incident_cause.h"

#include "Data/frame_budget.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace zarvo {

namespace {

// Fixed notation with `decimals` digits after the point.
std::string fixed(double value, int decimals)
{
    char text[64];
    // to_chars writes no terminator; the string is built up to the end pointer it returns.
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    return std::string(text, end);
}

std::string whole(double value)
{
    return fixed(value, 0);
}

// The figures the rules read, one per column of the log.
enum Column : std::size_t {
    cpu_level_column,
    gpu_level_column,
    refresh_rate_column,
    frame_time_column,
    system_render_time_column,
    cpu_frame_time_column,
    cpu_utilization_column,
    gpu_utilization_column,
    used_memory_column,
    available_memory_column,
    whole_column_count,
    // Temperatures, in tenths of a degree: one-decimal values count as whole.
    cpu_temperature_column = whole_column_count,
    gpu_temperature_column,
    column_count,
};

// Every column in order, for the full medians of an incident's samples.
constexpr std::array<Column, column_count> every_column = {
    cpu_level_column,        gpu_level_column,       refresh_rate_column,    frame_time_column,
    system_render_time_column, cpu_frame_time_column, cpu_utilization_column, gpu_utilization_column,
    used_memory_column,      available_memory_column, cpu_temperature_column, gpu_temperature_column};

// What the baseline is compared on: the levels and temperatures that show a
// throttled unit, and the memory that collapsed.
constexpr std::array<Column, 5> baseline_columns = {cpu_level_column, gpu_level_column, available_memory_column,
                                                    cpu_temperature_column, gpu_temperature_column};

// The medians of a run of samples. Medians are nearest-rank (the lower of the
// two middle values), so always a value that occurred; a temperature median
// is over finite values only, and missing when there is none.
struct Figures {
    bool empty = true;
    // One median per column; a column without a median stays empty.
    std::array<std::optional<double>, column_count> median{};

    // A missing median reads as 0, so a baseline with no samples shows levels and memory of 0 to
    // the rules.
    double operator[](Column column) const { return median[column].value_or(0); }
};

// Takes the medians of every column in one walk over the samples, into
// scratch columns kept from one incident to the next.
class MedianTaker {
public:
    // The medians of every column.
    Figures figures_of(std::span<const ZarvoData> samples)
    {
        const std::size_t n = samples.size();
        std::array<double*, column_count> out{};
        for (std::size_t column = 0; column < column_count; ++column) {
            // resize keeps the capacity of earlier calls, so scratch memory grows only to the
            // longest run of samples seen.
            columns_[column].resize(n);
            out[column] = columns_[column].data();
        }
        std::size_t cpu_hot = 0;
        std::size_t gpu_hot = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const ZarvoData& s = samples[i];
            out[cpu_level_column][i] = static_cast<double>(s.cpu_level);
            out[gpu_level_column][i] = static_cast<double>(s.gup_level);
            out[refresh_rate_column][i] = static_cast<double>(s.display_refresh_rate);
            out[frame_time_column][i] = static_cast<double>(s.frameTime);
            out[system_render_time_column][i] = static_cast<double>(s.system_render_time);
            out[cpu_frame_time_column][i] = static_cast<double>(s.cpu_renderer_time);
            out[cpu_utilization_column][i] = static_cast<double>(s.cpu_utilization);
            out[gpu_utilization_column][i] = static_cast<double>(s.gpu_utilization);
            out[used_memory_column][i] = static_cast<double>(s.used_memory);
            out[available_memory_column][i] = static_cast<double>(s.available_memory);
            // Temperatures are appended only when kept and counted separately; the resizes after
            // the loop cut each column to that count, so left-out readings never reach the median.
            add_tenths(out[cpu_temperature_column], cpu_hot, s.cpu_temperature.value);
            add_tenths(out[gpu_temperature_column], gpu_hot, s.gpu_temperature.value);
        }
        columns_[cpu_temperature_column].resize(cpu_hot);
        columns_[gpu_temperature_column].resize(gpu_hot);
        return medians(n == 0, every_column);
    }

    // The medians of the columns a baseline is compared on; the others stay missing.
    Figures baseline_of(std::span<const ZarvoData> samples)
    {
        const std::size_t n = samples.size();
        std::array<double*, column_count> out{};
        for (const Column column : baseline_columns) {
            columns_[column].resize(n);
            out[column] = columns_[column].data();
        }
        std::size_t cpu_hot = 0;
        std::size_t gpu_hot = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const ZarvoData& s = samples[i];
            out[cpu_level_column][i] = static_cast<double>(s.cpu_level);
            out[gpu_level_column][i] = static_cast<double>(s.gup_level);
            out[available_memory_column][i] = static_cast<double>(s.available_memory);
            add_tenths(out[cpu_temperature_column], cpu_hot, s.cpu_temperature.value);
            add_tenths(out[gpu_temperature_column], gpu_hot, s.gpu_temperature.value);
        }
        columns_[cpu_temperature_column].resize(cpu_hot);
        columns_[gpu_temperature_column].resize(gpu_hot);
        // Only the five baseline columns are filled; the other columns keep earlier contents but
        // are not in baseline_columns, so no median is taken of them.
        return medians(n == 0, baseline_columns);
    }

private:
    // A temperature in tenths of a degree, whole for the one-decimal values of
    // a log; one that is not finite is left out.
    static void add_tenths(double* out, std::size_t& count, double value)
    {
        // The bound turns away NaN (whose comparison is false) and infinities, and keeps value *
        // 10 within int64. Rounding is half away from zero: 36.74 becomes 367.
        if (std::abs(value) < 1e15)
            out[count++] = static_cast<double>(static_cast<std::int64_t>(value * 10 + (value < 0 ? -0.5 : 0.5)));
    }

    template <std::size_t N>
    Figures medians(bool empty, const std::array<Column, N>& wanted)
    {
        Figures f;
        f.empty = empty;
        if (empty)
            return f;
        for (const Column column : wanted) {
            f.median[column] = median(columns_[column]);
            // Temperature medians go back to degrees: a median of 367 tenths gives 36.7.
            if (column >= whole_column_count && f.median[column])
                *f.median[column] /= 10;
        }
        return f;
    }

    // The median of whole numbers, reordering them.
    std::optional<double> median(std::vector<double>& values)
    {
        if (values.empty())
            return std::nullopt;
        // Nearest rank: four values give rank 1, the second smallest.
        const std::size_t rank = (values.size() - 1) / 2;  // counted from 0
        const auto [low_at, high_at] = std::minmax_element(values.begin(), values.end());
        const double low = *low_at;
        const double high = *high_at;
        if (low == high)
            return low;
        // Levels, utilisation and most figures of a stretch lie within a few
        // hundred units: counted, not selected.
        if (high - low < static_cast<double>(counts_.size())) {
            const auto span = static_cast<std::size_t>(high - low) + 1;
            std::fill_n(counts_.begin(), span, 0u);
            for (const double value : values)
                ++counts_[static_cast<std::size_t>(value - low)];
            std::size_t seen = 0;
            for (std::size_t i = 0; i < span; ++i) {
                seen += counts_[i];
                if (seen > rank)
                    return low + static_cast<double>(i);
            }
        }
        // Wider ranges fall back to nth_element, which reorders the column.
        const auto at = values.begin() + static_cast<std::ptrdiff_t>(rank);
        std::nth_element(values.begin(), at, values.end());
        return *at;
    }

    std::array<std::vector<double>, column_count> columns_;
    std::array<std::uint32_t, 256> counts_{};
};

struct Context {
    // Context holds references: the Figures it names must outlive it, as the locals in cause_with
    // do.
    const Figures& now;        // the incident's samples
    const Figures& before;     // the baseline's
    double temperature_limit;  // the incidents' temperature threshold
    // Empty when the incident's median refresh rate is 0 or less; rules that need a budget then
    // find nothing.
    std::optional<double> budget;
};

using Rule = std::optional<CauseFinding> (*)(const Context&);

// One unit's step down, if it was throttled: from the baseline's level, with
// its temperature now and (when that is not hot by itself) before.
std::optional<CauseFinding> throttled(const Context& c, bool gpu)
{
    const Column level = gpu ? gpu_level_column : cpu_level_column;
    const Column heat = gpu ? gpu_temperature_column : cpu_temperature_column;
    const double level_before = c.before[level];
    const double level_now = c.now[level];
    const std::optional<double> temperature = c.now.median[heat];
    // A fall of less than level_step, or no temperature median during the incident, is not taken
    // as throttling.
    if (level_before - level_now < cause_limits::level_step || !temperature)
        return std::nullopt;
    const double now = *temperature;
    const std::string from = whole(level_before);
    const std::string to = whole(level_now);
    // Hot on its own terms: within hot_margin of the incidents' temperature threshold.
    if (now >= c.temperature_limit - cause_limits::hot_margin)
        return CauseFinding{IncidentCause::thermal_throttling,
                            gpu ? "GPU level %1 \u2192 %2 while the GPU was at %3 \u2103"
                                : "CPU level %1 \u2192 %2 while the CPU was at %3 \u2103",
                            {from, to, fixed(now, 1)}};
    const std::optional<double> before = c.before.median[heat];
    // Otherwise the unit must have warmed by at least heating_rise over the baseline's median;
    // without a baseline temperature there is no finding.
    if (before && now - *before >= cause_limits::heating_rise)
        return CauseFinding{IncidentCause::thermal_throttling,
                            gpu ? "GPU level %1 \u2192 %2 while the GPU heated from %3 to %4 \u2103"
                                : "CPU level %1 \u2192 %2 while the CPU heated from %3 to %4 \u2103",
                            {from, to, fixed(*before, 1), fixed(now, 1)}};
    return std::nullopt;
}

std::optional<CauseFinding> thermal_throttling(const Context& c)
{
    // An incident at the log's start has no baseline samples, so no level drop can be measured.
    if (c.before.empty)
        return std::nullopt;
    // The unit that fell further speaks first; the GPU, which draws the
    // frames, on a tie.
    const bool cpu_first = c.before[cpu_level_column] - c.now[cpu_level_column] >
                           c.before[gpu_level_column] - c.now[gpu_level_column];
    for (const bool gpu : cpu_first ? std::array{false, true} : std::array{true, false}) {
        if (auto found = throttled(c, gpu))
            return found;
    }
    return std::nullopt;
}

std::optional<CauseFinding> memory_pressure(const Context& c)
{
    const double available = c.now[available_memory_column];
    const double before = c.before[available_memory_column];
    // A collapse: available memory now at most memory_collapse_share of the baseline's. before > 0
    // skips a missing baseline, which reads as 0.
    if (before > 0 && available <= cause_limits::memory_collapse_share * before)
        return CauseFinding{IncidentCause::memory_pressure,
                            "Available memory %1 \u2192 %2 MB",
                            {whole(before), whole(available)}};
    const double total = c.now[used_memory_column] + available;
    // Otherwise available memory that is a small share of used plus available. The shown percent
    // is floored, so it never exceeds the real share.
    if (total > 0 && available >= 0 && available < cause_limits::memory_small_share * total)
        return CauseFinding{IncidentCause::memory_pressure,
                            "Available memory %1 MB, %2 % of %3 MB",
                            {whole(available), whole(std::floor(100 * available / total)), whole(total)}};
    return std::nullopt;
}

std::optional<CauseFinding> gpu_bound(const Context& c)
{
    // Saturation is judged on utilization alone; the level is only reported.
    if (c.now[gpu_utilization_column] < cause_limits::saturation)
        return std::nullopt;
    return CauseFinding{IncidentCause::gpu_bound,
                        "GPU utilization %1 % at GPU level %2",
                        {whole(c.now[gpu_utilization_column]), whole(c.now[gpu_level_column])}};
}

std::optional<CauseFinding> cpu_bound(const Context& c)
{
    // Frame time over the budget is checked before utilization, so an over-budget frame is the
    // evidence when both hold.
    if (c.budget && c.now[cpu_frame_time_column] > *c.budget)
        return CauseFinding{IncidentCause::cpu_bound,
                            "CPU frame time %1 ms over the %2 ms frame budget",
                            {whole(c.now[cpu_frame_time_column]), fixed(*c.budget, 1)}};
    if (c.now[cpu_utilization_column] >= cause_limits::saturation)
        return CauseFinding{IncidentCause::cpu_bound,
                            "CPU utilization %1 % at CPU level %2",
                            {whole(c.now[cpu_utilization_column]), whole(c.now[cpu_level_column])}};
    return std::nullopt;
}

std::optional<CauseFinding> compositor(const Context& c)
{
    // Blamed only when the system renderer takes at least compositor_share of the budget while the
    // app's frame time and CPU frame time stay within it.
    if (!c.budget || c.now[system_render_time_column] < cause_limits::compositor_share * *c.budget ||
        c.now[frame_time_column] > *c.budget || c.now[cpu_frame_time_column] > *c.budget)
        return std::nullopt;
    return CauseFinding{IncidentCause::compositor,
                        "System renderer time %1 ms of the %2 ms frame budget, app frame time %3 ms",
                        {whole(c.now[system_render_time_column]), fixed(*c.budget, 1),
                         whole(c.now[frame_time_column])}};
}

// The table, in the order the rules are tried.
constexpr std::array<Rule, 5> rules = {thermal_throttling, memory_pressure, gpu_bound, cpu_bound, compositor};

CauseFinding unknown(const Context& c)
{
    return CauseFinding{IncidentCause::unknown,
                        "No cause stands out: GPU utilization %1 %, CPU utilization %2 %, CPU frame time %3 ms",
                        {whole(c.now[gpu_utilization_column]), whole(c.now[cpu_utilization_column]),
                         whole(c.now[cpu_frame_time_column])}};
}

std::optional<CauseFinding> cause_with(std::span<const ZarvoData> samples, const Incident& incident,
                                       const IncidentThresholds& thresholds, MedianTaker& take)
{
    // Other kinds get no finding; count_causes skips them, and history entries count them under
    // "".
    if (incident.kind != IncidentKind::low_fps && incident.kind != IncidentKind::invalid_frames)
        return std::nullopt;
    // The incident is clamped to the log: one starting past the end gives an empty run, so
    // "unknown".
    const std::size_t first = std::min(incident.first, samples.size());
    const std::size_t length = std::min(incident.length, samples.size() - first);
    // Up to baseline_samples samples just before the incident; an incident at index 0 gets an
    // empty baseline.
    const std::size_t baseline_first = first - std::min(first, cause_limits::baseline_samples);
    const Figures now = take.figures_of(samples.subspan(first, length));
    // Both calls reuse the same scratch columns, but each returns its medians in its own Figures,
    // so the second call does not change the first's result.
    const Figures before = take.baseline_of(samples.subspan(baseline_first, first - baseline_first));
    // The frame budget comes from the incident's median refresh rate.
    const Context context{now, before, thresholds.temperature, frame_budget_ms(now[refresh_rate_column])};
    // With no samples the figures all read 0 and no rule is tried.
    if (now.empty)
        return unknown(context);
    for (Rule rule : rules) {
        if (auto found = rule(context))
            return found;
    }
    return unknown(context);
}

}  // namespace

std::optional<CauseFinding> find_cause(std::span<const ZarvoData> samples, const Incident& incident,
                                       const IncidentThresholds& thresholds)
{
    // A fresh MedianTaker for a single incident; find_causes shares one over many.
    MedianTaker take;
    return cause_with(samples, incident, thresholds, take);
}

std::vector<std::optional<CauseFinding>> find_causes(std::span<const ZarvoData> samples,
                                                     std::span<const Incident> incidents,
                                                     const IncidentThresholds& thresholds)
{
    std::vector<std::optional<CauseFinding>> causes;
    causes.reserve(incidents.size());
    MedianTaker take;
    for (const Incident& incident : incidents)
        causes.push_back(cause_with(samples, incident, thresholds, take));
    return causes;
}

// Fixed keys per cause; unknown and any value not listed give "unknown".
std::string_view cause_key(IncidentCause cause)
{
    switch (cause) {
    case IncidentCause::thermal_throttling:
        return "thermal_throttling";
    case IncidentCause::memory_pressure:
        return "memory_pressure";
    case IncidentCause::gpu_bound:
        return "gpu_bound";
    case IncidentCause::cpu_bound:
        return "cpu_bound";
    case IncidentCause::compositor:
        return "compositor";
    case IncidentCause::unknown:
        break;
    }
    return "unknown";
}

// Captions per cause; unknown and any value not listed give "Unknown".
std::string_view cause_caption(IncidentCause cause)
{
    switch (cause) {
    case IncidentCause::thermal_throttling:
        return "Thermal throttling";
    case IncidentCause::memory_pressure:
        return "Memory pressure";
    case IncidentCause::gpu_bound:
        return "GPU-bound";
    case IncidentCause::cpu_bound:
        return "CPU-bound";
    case IncidentCause::compositor:
        return "Compositor";
    case IncidentCause::unknown:
        break;
    }
    return "Unknown";
}

// Count wordings with %1 for the number; unknown and any value not listed give "%1 unknown".
std::string_view cause_count_wording(IncidentCause cause)
{
    switch (cause) {
    case IncidentCause::thermal_throttling:
        return "%1 thermal throttling";
    case IncidentCause::memory_pressure:
        return "%1 memory pressure";
    case IncidentCause::gpu_bound:
        return "%1 GPU-bound";
    case IncidentCause::cpu_bound:
        return "%1 CPU-bound";
    case IncidentCause::compositor:
        return "%1 compositor";
    case IncidentCause::unknown:
        break;
    }
    return "%1 unknown";
}

// Replaces %1 to %9 with figures[0] to figures[8]: "%1 → %2" with 4 and 2 gives "4 → 2". A %
// followed by anything else, or by a digit without a figure, stays as written; "%10" reads as %1
// then "0".
std::string fill_figures(std::string_view wording, std::span<const std::string> figures)
{
    std::string out;
    out.reserve(wording.size() + 16);
    for (std::size_t i = 0; i < wording.size(); ++i) {
        if (wording[i] == '%' && i + 1 < wording.size() && wording[i + 1] >= '1' && wording[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(wording[i + 1] - '1');
            if (n < figures.size()) {
                out += figures[n];
                ++i;
                continue;
            }
        }
        out += wording[i];
    }
    return out;
}

std::string evidence_text(const CauseFinding& finding)
{
    return fill_figures(finding.evidence, finding.figures);
}

std::array<std::size_t, incident_causes.size()> count_causes(std::span<const std::optional<CauseFinding>> causes)
{
    std::array<std::size_t, incident_causes.size()> counts{};
    for (const auto& found : causes) {
        // Empty entries, from kinds that get no cause, are not counted.
        if (found)
            ++counts[static_cast<std::size_t>(found->cause)];
    }
    return counts;
}

std::string cause_count_line(std::span<const std::optional<CauseFinding>> causes,
                             const std::function<std::string(std::string_view)>& translate)
{
    // Without a translate function the keys are used as they are.
    const auto text_of = [&](std::string_view key) { return translate ? translate(key) : std::string(key); };
    const auto counts = count_causes(causes);
    std::array<IncidentCause, incident_causes.size()> order = incident_causes;
    // stable_sort by count, highest first; ties keep the order of incident_causes.
    std::stable_sort(order.begin(), order.end(), [&](IncidentCause a, IncidentCause b) {
        return counts[static_cast<std::size_t>(a)] > counts[static_cast<std::size_t>(b)];
    });
    std::string line;
    for (IncidentCause cause : order) {
        const std::size_t count = counts[static_cast<std::size_t>(cause)];
        if (count == 0)
            continue;
        const std::string part = fill_figures(text_of(cause_count_wording(cause)), std::array{std::to_string(count)});
        // Parts are joined pairwise with cause_count_joint, the line so far as %1 and the new part
        // as %2; with no counted cause the line stays "".
        line = line.empty() ? part : fill_figures(text_of(cause_count_joint), std::array{line, part});
    }
    return line;
}

}  // namespace zarvo
