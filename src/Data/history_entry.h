#pragma once
// A session as the history keeps it: who ran what on which headset, its
// summary by key, its incidents counted, and where its files are. Plain values,
// so the store, the command line and the window share one shape.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zarvo {

// Incidents of one kind and cause ("" for a kind without causes).
struct IncidentCount {
    std::string kind;   // incident_kind_key
    std::string cause;
    std::int64_t count = 0;
    bool operator==(const IncidentCount&) const = default;
};

// Summary values by key (summary_keys); a key without a value is absent.
using KeyValues = std::map<std::string, double>;

struct HistoryEntry {
    std::int64_t id = 0;  // given by the store
    std::string app;
    std::string build;
    std::string device;  // the headset's model
    std::string serial;
    double start = 0;  // the first sample's time stamp on the log's clock, in seconds
    double duration = 0;
    std::int64_t samples = 0;
    KeyValues summary;
    std::vector<IncidentCount> incidents;
    std::map<std::string, KeyValues> stretches;  // by stretch name
    std::string log_path;
    std::string report_path;
    std::string screens_path;
    bool operator==(const HistoryEntry&) const = default;
};

// Which sessions a listing, trend or baseline looks at: every one of the app,
// on one headset model when `device` is given.
struct HistoryFilter {
    std::optional<std::string> app;
    std::optional<std::string> device;
};

}  // namespace zarvo

#include "Data/incident_cause.h"
#include "Data/session_incidents.h"
#include "Data/session_summary.h"
#include "Data/zarvo_data.h"

#include <span>

namespace zarvo {

// A session's entry from its samples, summary, incidents and their causes
// (one per incident): the summary's shown values by key, the incidents
// counted by kind and cause. Who ran it and where its files are the caller
// fills in.
HistoryEntry history_entry_of(std::span<const ZarvoData> samples, const SessionSummary& summary,
                              std::span<const Incident> incidents,
                              std::span<const std::optional<CauseFinding>> causes);

// A summary's shown values by key; a row without a value is left out.
KeyValues key_values_of(const SessionSummary& summary);

// The build label when none is given and the headset does not say: the SDK
// version of the log's newest sample, "" for a log without samples.
std::string build_from_log(std::span<const ZarvoData> samples);

}  // namespace zarvo
