#include "Data/history_entry.h"

#include "Data/summary_keys.h"

namespace zarvo {

HistoryEntry history_entry_of(std::span<const ZarvoData> samples, const SessionSummary& summary,
                              std::span<const Incident> incidents)
{
    HistoryEntry entry;
    entry.samples = static_cast<std::int64_t>(samples.size());
    if (!samples.empty())
        entry.start = static_cast<double>(samples.front().timeStamp);
    if (const auto& duration = summary[SummaryRow::duration])
        entry.duration = *duration;
    for (const SummaryKey& key : summary_keys)
        if (const auto& value = summary[key.row])
            entry.summary[std::string(key.key)] = shown_value(key.row, *value);
    for (const IncidentKind kind : incident_kinds) {
        std::int64_t count = 0;
        for (const Incident& incident : incidents)
            count += incident.kind == kind ? 1 : 0;
        if (count > 0)
            entry.incidents.push_back({std::string(incident_kind_key(kind)), "", count});
    }
    return entry;
}

std::string build_from_log(std::span<const ZarvoData> samples)
{
    return samples.empty() ? std::string() : samples.back().sdk_version;
}

}  // namespace zarvo
