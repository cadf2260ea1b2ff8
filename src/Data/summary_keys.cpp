/*
 * Maps summary rows and incident kinds to the names in the summary_keys table and back, each
 * lookup a linear scan, and words why a row of a summary has no value from that summary's sample
 * count.
 */
#include "Data/summary_keys.h"

namespace zarvo {

// An empty view for a row absent from the table.
std::string_view summary_key(SummaryRow row)
{
    for (const SummaryKey& entry : summary_keys) {
        if (entry.row == row)
            return entry.key;
    }
    return {};
}

// The first entry whose key equals `key` wins.
std::optional<SummaryRow> summary_row_of(std::string_view key)
{
    for (const SummaryKey& entry : summary_keys) {
        if (entry.key == key)
            return entry.row;
    }
    return std::nullopt;
}

std::string_view incident_kind_key(IncidentKind kind)
{
    switch (kind) {
    case IncidentKind::low_fps:
        return "low_fps";
    case IncidentKind::invalid_frames:
        return "invalid_frames";
    case IncidentKind::cpu_temperature:
        return "cpu_temperature";
    // Breaks to the shared return, so any value outside the named cases also reads
    // "gpu_temperature".
    case IncidentKind::gpu_temperature:
        break;
    }
    return "gpu_temperature";
}

std::string_view missing_value_reason(const SessionSummary& summary, SummaryRow row)
{
    // Checked first: with no samples, or no samples row, every row gets this reason.
    if (summary[SummaryRow::samples].value_or(0) == 0)
        return "the log has no samples";
    if (row == SummaryRow::cpu_temperature_maximum)
        return "the log has no finite CPU temperature";
    if (row == SummaryRow::gpu_temperature_maximum)
        return "the log has no finite GPU temperature";
    if (row == SummaryRow::headroom_median || row == SummaryRow::headroom_p5)
        return "the log has no display refresh rate";
    // Below 5 samples the stretches have length 0: with 3 samples warm_fps_drop is "too short",
    // and with 10 it falls through to the median-of-0 reason.
    if (summary[SummaryRow::samples].value_or(0) < 5 &&
        (row == SummaryRow::warm_fps_drop || row == SummaryRow::cpu_temperature_start ||
         row == SummaryRow::cpu_temperature_end || row == SummaryRow::gpu_temperature_start ||
         row == SummaryRow::gpu_temperature_end))
        return "the log is too short to compare its start with its end";
    if (row == SummaryRow::warm_fps_drop)
        return "the first stretch of the log has a median FPS of 0";
    if (row == SummaryRow::cpu_temperature_start || row == SummaryRow::cpu_temperature_end)
        return "the stretch has no finite CPU temperature";
    if (row == SummaryRow::gpu_temperature_start || row == SummaryRow::gpu_temperature_end)
        return "the stretch has no finite GPU temperature";
    return "the log gives no value";
}

}  // namespace zarvo
