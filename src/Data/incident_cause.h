#pragma once
// Why a low-FPS or invalid-frames incident happened, from the figures the log
// already holds: the incident's samples against the samples just before it.
// One table of rules, tried in order; the first that holds clearly names the
// cause, and one line of evidence gives the figures that decided it.

#include "Data/session_incidents.h"
#include "Data/zarvo_data.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// In the order the rules are tried.
enum class IncidentCause {
    thermal_throttling,  // a CPU or GPU level stepped down while that unit was hot or heating up
    memory_pressure,     // available memory collapsed, or is a small share of the total
    gpu_bound,           // GPU utilisation at saturation
    cpu_bound,           // the app's CPU frame time over the budget, or CPU utilisation at saturation
    compositor,          // the system renderer takes much of the budget while the app's times fit
    unknown,             // none of the above holds clearly
};

inline constexpr std::array<IncidentCause, 6> incident_causes = {
    IncidentCause::thermal_throttling, IncidentCause::memory_pressure, IncidentCause::gpu_bound,
    IncidentCause::cpu_bound,          IncidentCause::compositor,      IncidentCause::unknown};

// Every threshold the rules use. A clear case lies well past each; one near
// a threshold falls through to the next rule and, at the end, to unknown.
namespace cause_limits {
// Samples before the incident that show how the session ran until then.
inline constexpr std::size_t baseline_samples = 60;
// A unit counts as hot this close below the incident temperature threshold (℃)...
inline constexpr double hot_margin = 3.0;
// ...or as heating up when it is this much warmer than in the baseline (℃).
inline constexpr double heating_rise = 2.0;
// Levels are whole steps; one step down is a step.
inline constexpr double level_step = 1.0;
// Available memory collapsed: at most this share of the baseline's.
inline constexpr double memory_collapse_share = 0.5;
// Available memory small: below this share of used plus available.
inline constexpr double memory_small_share = 0.10;
// Utilisation at or above this is saturation (%), for GPU and CPU alike.
inline constexpr double saturation = 90.0;
// The system renderer takes at least this share of the frame budget.
inline constexpr double compositor_share = 0.5;
}  // namespace cause_limits

// The cause of one incident and its evidence. `evidence` is the English
// wording with markers %1, %2, ... (also its key in the message catalogue);
// `figures` fill them, in order, after translation.
struct CauseFinding {
    IncidentCause cause = IncidentCause::unknown;
    std::string_view evidence;
    std::vector<std::string> figures;
    bool operator==(const CauseFinding&) const = default;
};

// Every figure is the median of the incident's samples, and of the baseline's
// (the baseline_samples before the incident's first, fewer at the start of the
// session); the temperature threshold is the incidents' own. Nothing for a
// temperature incident: heat is its cause.
std::optional<CauseFinding> find_cause(std::span<const ZarvoData> samples, const Incident& incident,
                                       const IncidentThresholds& thresholds = {});

// find_cause of every incident, in the incidents' order.
std::vector<std::optional<CauseFinding>> find_causes(std::span<const ZarvoData> samples,
                                                     std::span<const Incident> incidents,
                                                     const IncidentThresholds& thresholds = {});

// "thermal_throttling", "memory_pressure", "gpu_bound", "cpu_bound",
// "compositor", "unknown".
std::string_view cause_key(IncidentCause cause);

// "Thermal throttling", "Memory pressure", "GPU-bound", "CPU-bound",
// "Compositor", "Unknown"; also the key of its translation.
std::string_view cause_caption(IncidentCause cause);

// The count of a cause in a sentence: "%1 GPU-bound", "%1 thermal throttling";
// also the key of its translation.
std::string_view cause_count_wording(IncidentCause cause);

// How the parts of the count line are joined, "%1, %2"; also its key.
inline constexpr std::string_view cause_count_joint = "%1, %2";

// `wording` with %1 ... %9 replaced by the figures; a marker without a figure
// is left as it stands.
std::string fill_figures(std::string_view wording, std::span<const std::string> figures);

// The evidence in English.
std::string evidence_text(const CauseFinding& finding);

// How many incidents have each cause, in incident_causes order.
std::array<std::size_t, incident_causes.size()> count_causes(std::span<const std::optional<CauseFinding>> causes);

// "5 GPU-bound, 2 thermal throttling": the causes that occur, most first and
// a tie in rule order; empty when no incident has a cause. `translate` gives
// the text of a catalogue key (the key itself for English).
std::string cause_count_line(std::span<const std::optional<CauseFinding>> causes,
                             const std::function<std::string(std::string_view)>& translate = {});

}  // namespace zarvo
