#pragma once
// Where check --baseline takes its ref from: the history of sessions, which
// only the build with Qt's SQL module can reach. That build sets the source at
// start; without one, --baseline says it is not available.

#include "Data/history_baseline.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::cli {

struct BaselineRequest {
    std::string app;
    std::optional<std::string> device;
    std::optional<std::string> stretch;
    int sessions = default_baseline_sessions;
    std::optional<double> before;  // only sessions that started before this, on the log's clock
    std::optional<std::string> history;  // its URL; the default history when absent
};

struct BaselineSummary {
    SessionSummary summary;  // the median of each key
    std::vector<std::int64_t> sessions;  // the ids it is the median of, oldest first
    std::string history;  // where, as messages show it
};

// Throws UsageError when the history cannot give a baseline.
using BaselineSource = BaselineSummary (*)(const BaselineRequest& request);

void set_baseline_source(BaselineSource source);
BaselineSource baseline_source();

// "history" or "history:N" (N from 1); throws UsageError otherwise.
int baseline_sessions_of(std::string_view spec);

}  // namespace zarvo::cli
