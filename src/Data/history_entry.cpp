/*
 * Builds the history's record of one session from its samples, summary, incidents and their
 * causes. Who ran it and where its files are stay empty for the caller to fill in.
 */
#include "Data/history_entry.h"

#include "Data/session_clock.h"
#include "Data/summary_keys.h"

#include <map>
#include <utility>

namespace zarvo {

HistoryEntry history_entry_of(std::span<const ZarvoData> samples, const SessionSummary& summary,
                              std::span<const Incident> incidents,
                              std::span<const std::optional<CauseFinding>> causes)
{
    HistoryEntry entry;
    entry.samples = static_cast<std::int64_t>(samples.size());
    // Ticks divided by the ticks per second of the summary's clock unit; with no samples the start
    // stays 0.
    if (!samples.empty())
        entry.start = static_cast<double>(samples.front().timeStamp) / ticks_per_second(summary.clock_unit);
    if (const auto& duration = summary[SummaryRow::duration])
        entry.duration = *duration;
    entry.summary = key_values_of(summary);
    // Keyed by kind and cause, so each pair is counted once and the entries come out sorted by
    // kind, then cause.
    std::map<std::pair<std::string, std::string>, std::int64_t> counts;
    for (std::size_t i = 0; i < incidents.size(); ++i) {
        // An incident without a finding, or past the end of `causes`, is counted under the cause
        // "".
        const auto& found = i < causes.size() ? causes[i] : std::nullopt;
        ++counts[{std::string(incident_kind_key(incidents[i].kind)),
                  found ? std::string(cause_key(found->cause)) : std::string()}];
    }
    for (const auto& [kind_and_cause, count] : counts)
        entry.incidents.push_back({kind_and_cause.first, kind_and_cause.second, count});
    return entry;
}

KeyValues key_values_of(const SessionSummary& summary)
{
    KeyValues values;
    for (const SummaryKey& key : summary_keys)
        if (const auto& value = summary[key.row])
            values[std::string(key.key)] = shown_value(key.row, *value);
    return values;
}

std::string build_from_log(std::span<const ZarvoData> samples)
{
    // The last sample in the span supplies the version.
    return samples.empty() ? std::string() : samples.back().sdk_version;
}

}  // namespace zarvo
