#pragma once
// The stable names of the summary rows and incident kinds, as the command
// line, its JSON and its gates write them. One table, so that every consumer
// uses the same names.

#include "Data/session_incidents.h"
#include "Data/session_summary.h"

#include <array>
#include <optional>
#include <string_view>

namespace zarvo {

struct SummaryKey {
    std::string_view key;
    SummaryRow row;
};

// In the order the command line lists them.
inline constexpr std::array<SummaryKey, summary_row_count> summary_keys = {{
    {"fps_avg", SummaryRow::fps_average},
    {"fps_min", SummaryRow::fps_minimum},
    {"fps_1pct_low", SummaryRow::fps_one_percent_low},
    {"frame_time_p50", SummaryRow::frame_time_median},
    {"frame_time_p95", SummaryRow::frame_time_p95},
    {"frame_time_p99", SummaryRow::frame_time_p99},
    {"headroom_p50", SummaryRow::headroom_median},
    {"headroom_p5", SummaryRow::headroom_p5},
    {"invalid_frames", SummaryRow::invalid_frames_total},
    {"invalid_frames_pct", SummaryRow::invalid_frames_share},
    {"cpu_util_avg", SummaryRow::cpu_utilization_average},
    {"cpu_util_max", SummaryRow::cpu_utilization_maximum},
    {"gpu_util_avg", SummaryRow::gpu_utilization_average},
    {"gpu_util_max", SummaryRow::gpu_utilization_maximum},
    {"cpu_temp_max", SummaryRow::cpu_temperature_maximum},
    {"gpu_temp_max", SummaryRow::gpu_temperature_maximum},
    {"warm_fps_drop_pct", SummaryRow::warm_fps_drop},
    {"cpu_temp_start", SummaryRow::cpu_temperature_start},
    {"cpu_temp_end", SummaryRow::cpu_temperature_end},
    {"gpu_temp_start", SummaryRow::gpu_temperature_start},
    {"gpu_temp_end", SummaryRow::gpu_temperature_end},
    {"used_memory_max", SummaryRow::used_memory_maximum},
    {"available_memory_min", SummaryRow::available_memory_minimum},
    {"refresh_rate", SummaryRow::display_refresh_rate},
    {"samples", SummaryRow::samples},
    {"duration_s", SummaryRow::duration},
}};

std::string_view summary_key(SummaryRow row);

// The row a key names; nothing for an unknown key (exact, case-sensitive).
std::optional<SummaryRow> summary_row_of(std::string_view key);

// "low_fps", "invalid_frames", "cpu_temperature", "gpu_temperature".
std::string_view incident_kind_key(IncidentKind kind);

// Why a row of this summary has no value, in a few words.
std::string_view missing_value_reason(const SessionSummary& summary, SummaryRow row);

}  // namespace zarvo
