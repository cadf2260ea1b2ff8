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
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    return std::string(text, end);
}

std::string whole(double value)
{
    return fixed(value, 0);
}

// The medians of a run of samples, the figures every rule reads. Medians are
// nearest-rank (the lower of the two middle values), so always a value that
// occurred; a temperature median is over finite values only.
struct Figures {
    bool empty = true;
    double cpu_level = 0;
    double gpu_level = 0;
    double refresh_rate = 0;
    double frame_time = 0;
    double system_render_time = 0;
    double cpu_frame_time = 0;
    double cpu_utilization = 0;
    double gpu_utilization = 0;
    double used_memory = 0;
    double available_memory = 0;
    std::optional<double> cpu_temperature;
    std::optional<double> gpu_temperature;
};

class MedianTaker {
public:
    explicit MedianTaker(std::span<const ZarvoData> samples) : samples_(samples) {}

    template <typename Get>
    std::optional<double> median(Get get)
    {
        scratch_.clear();
        for (const ZarvoData& s : samples_) {
            const double value = get(s);
            if (std::isfinite(value))
                scratch_.push_back(value);
        }
        if (scratch_.empty())
            return std::nullopt;
        const auto at = scratch_.begin() + static_cast<std::ptrdiff_t>((scratch_.size() - 1) / 2);
        std::nth_element(scratch_.begin(), at, scratch_.end());
        return *at;
    }

    template <typename Get>
    double whole_median(Get get)
    {
        return median([&](const ZarvoData& s) { return static_cast<double>(get(s)); }).value_or(0);
    }

private:
    std::span<const ZarvoData> samples_;
    std::vector<double> scratch_;
};

Figures figures_of(std::span<const ZarvoData> samples)
{
    Figures f;
    if (samples.empty())
        return f;
    MedianTaker take(samples);
    f.empty = false;
    f.cpu_level = take.whole_median([](const ZarvoData& s) { return s.cpu_level; });
    f.gpu_level = take.whole_median([](const ZarvoData& s) { return s.gup_level; });
    f.refresh_rate = take.whole_median([](const ZarvoData& s) { return s.display_refresh_rate; });
    f.frame_time = take.whole_median([](const ZarvoData& s) { return s.frameTime; });
    f.system_render_time = take.whole_median([](const ZarvoData& s) { return s.system_render_time; });
    f.cpu_frame_time = take.whole_median([](const ZarvoData& s) { return s.cpu_renderer_time; });
    f.cpu_utilization = take.whole_median([](const ZarvoData& s) { return s.cpu_utilization; });
    f.gpu_utilization = take.whole_median([](const ZarvoData& s) { return s.gpu_utilization; });
    f.used_memory = take.whole_median([](const ZarvoData& s) { return s.used_memory; });
    f.available_memory = take.whole_median([](const ZarvoData& s) { return s.available_memory; });
    f.cpu_temperature = take.median([](const ZarvoData& s) { return s.cpu_temperature.value; });
    f.gpu_temperature = take.median([](const ZarvoData& s) { return s.gpu_temperature.value; });
    return f;
}

struct Context {
    const Figures& now;       // the incident's samples
    const Figures& before;    // the baseline's
    double temperature_limit; // the incidents' temperature threshold
    std::optional<double> budget;
};

using Rule = std::optional<CauseFinding> (*)(const Context&);

// One unit's level step: how far it fell, its temperature now and before.
struct Unit {
    double level_now;
    double level_before;
    std::optional<double> temperature_now;
    std::optional<double> temperature_before;
    std::string_view hot_wording;
    std::string_view heating_wording;
};

std::optional<CauseFinding> throttled(const Unit& unit, double temperature_limit)
{
    if (unit.level_before - unit.level_now < cause_limits::level_step || !unit.temperature_now)
        return std::nullopt;
    const double now = *unit.temperature_now;
    const std::string from = whole(unit.level_before);
    const std::string to = whole(unit.level_now);
    if (now >= temperature_limit - cause_limits::hot_margin)
        return CauseFinding{IncidentCause::thermal_throttling, unit.hot_wording, {from, to, fixed(now, 1)}};
    if (unit.temperature_before && now - *unit.temperature_before >= cause_limits::heating_rise)
        return CauseFinding{IncidentCause::thermal_throttling,
                            unit.heating_wording,
                            {from, to, fixed(*unit.temperature_before, 1), fixed(now, 1)}};
    return std::nullopt;
}

std::optional<CauseFinding> thermal_throttling(const Context& c)
{
    if (c.before.empty)
        return std::nullopt;
    const Unit gpu{c.now.gpu_level,
                   c.before.gpu_level,
                   c.now.gpu_temperature,
                   c.before.gpu_temperature,
                   "GPU level %1 \u2192 %2 while the GPU was at %3 \u2103",
                   "GPU level %1 \u2192 %2 while the GPU heated from %3 to %4 \u2103"};
    const Unit cpu{c.now.cpu_level,
                   c.before.cpu_level,
                   c.now.cpu_temperature,
                   c.before.cpu_temperature,
                   "CPU level %1 \u2192 %2 while the CPU was at %3 \u2103",
                   "CPU level %1 \u2192 %2 while the CPU heated from %3 to %4 \u2103"};
    // The unit that fell further speaks first; the GPU, which draws the
    // frames, on a tie.
    const bool cpu_first = cpu.level_before - cpu.level_now > gpu.level_before - gpu.level_now;
    for (const Unit* unit : cpu_first ? std::array{&cpu, &gpu} : std::array{&gpu, &cpu}) {
        if (auto found = throttled(*unit, c.temperature_limit))
            return found;
    }
    return std::nullopt;
}

std::optional<CauseFinding> memory_pressure(const Context& c)
{
    const double available = c.now.available_memory;
    if (!c.before.empty && c.before.available_memory > 0 &&
        available <= cause_limits::memory_collapse_share * c.before.available_memory)
        return CauseFinding{IncidentCause::memory_pressure,
                            "Available memory %1 \u2192 %2 MB",
                            {whole(c.before.available_memory), whole(available)}};
    const double total = c.now.used_memory + available;
    if (total > 0 && available >= 0 && available < cause_limits::memory_small_share * total)
        return CauseFinding{IncidentCause::memory_pressure,
                            "Available memory %1 MB, %2 % of %3 MB",
                            {whole(available), whole(std::floor(100 * available / total)), whole(total)}};
    return std::nullopt;
}

std::optional<CauseFinding> gpu_bound(const Context& c)
{
    if (c.now.gpu_utilization < cause_limits::saturation)
        return std::nullopt;
    return CauseFinding{IncidentCause::gpu_bound,
                        "GPU utilization %1 % at GPU level %2",
                        {whole(c.now.gpu_utilization), whole(c.now.gpu_level)}};
}

std::optional<CauseFinding> cpu_bound(const Context& c)
{
    if (c.budget && c.now.cpu_frame_time > *c.budget)
        return CauseFinding{IncidentCause::cpu_bound,
                            "CPU frame time %1 ms over the %2 ms frame budget",
                            {whole(c.now.cpu_frame_time), fixed(*c.budget, 1)}};
    if (c.now.cpu_utilization >= cause_limits::saturation)
        return CauseFinding{IncidentCause::cpu_bound,
                            "CPU utilization %1 % at CPU level %2",
                            {whole(c.now.cpu_utilization), whole(c.now.cpu_level)}};
    return std::nullopt;
}

std::optional<CauseFinding> compositor(const Context& c)
{
    if (!c.budget || c.now.system_render_time < cause_limits::compositor_share * *c.budget ||
        c.now.frame_time > *c.budget || c.now.cpu_frame_time > *c.budget)
        return std::nullopt;
    return CauseFinding{IncidentCause::compositor,
                        "System renderer time %1 ms of the %2 ms frame budget, app frame time %3 ms",
                        {whole(c.now.system_render_time), fixed(*c.budget, 1), whole(c.now.frame_time)}};
}

// The table, in the order the rules are tried.
constexpr std::array<Rule, 5> rules = {thermal_throttling, memory_pressure, gpu_bound, cpu_bound, compositor};

CauseFinding unknown(const Context& c)
{
    return CauseFinding{IncidentCause::unknown,
                        "No cause stands out: GPU utilization %1 %, CPU utilization %2 %, CPU frame time %3 ms",
                        {whole(c.now.gpu_utilization), whole(c.now.cpu_utilization), whole(c.now.cpu_frame_time)}};
}

}  // namespace

std::optional<CauseFinding> find_cause(std::span<const ZarvoData> samples, const Incident& incident,
                                       const IncidentThresholds& thresholds)
{
    if (incident.kind != IncidentKind::low_fps && incident.kind != IncidentKind::invalid_frames)
        return std::nullopt;
    const std::size_t first = std::min(incident.first, samples.size());
    const std::size_t length = std::min(incident.length, samples.size() - first);
    const std::size_t baseline_first = first - std::min(first, cause_limits::baseline_samples);
    const Figures now = figures_of(samples.subspan(first, length));
    const Figures before = figures_of(samples.subspan(baseline_first, first - baseline_first));
    const Context context{now, before, thresholds.temperature, frame_budget_ms(now.refresh_rate)};
    if (now.empty)
        return unknown(context);
    for (Rule rule : rules) {
        if (auto found = rule(context))
            return found;
    }
    return unknown(context);
}

std::vector<std::optional<CauseFinding>> find_causes(std::span<const ZarvoData> samples,
                                                     std::span<const Incident> incidents,
                                                     const IncidentThresholds& thresholds)
{
    std::vector<std::optional<CauseFinding>> causes;
    causes.reserve(incidents.size());
    for (const Incident& incident : incidents)
        causes.push_back(find_cause(samples, incident, thresholds));
    return causes;
}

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
        if (found)
            ++counts[static_cast<std::size_t>(found->cause)];
    }
    return counts;
}

std::string cause_count_line(std::span<const std::optional<CauseFinding>> causes,
                             const std::function<std::string(std::string_view)>& translate)
{
    const auto text_of = [&](std::string_view key) { return translate ? translate(key) : std::string(key); };
    const auto counts = count_causes(causes);
    std::array<IncidentCause, incident_causes.size()> order = incident_causes;
    std::stable_sort(order.begin(), order.end(), [&](IncidentCause a, IncidentCause b) {
        return counts[static_cast<std::size_t>(a)] > counts[static_cast<std::size_t>(b)];
    });
    std::string line;
    for (IncidentCause cause : order) {
        const std::size_t count = counts[static_cast<std::size_t>(cause)];
        if (count == 0)
            continue;
        const std::string part = fill_figures(text_of(cause_count_wording(cause)), std::array{std::to_string(count)});
        line = line.empty() ? part : fill_figures(text_of(cause_count_joint), std::array{line, part});
    }
    return line;
}

}  // namespace zarvo
