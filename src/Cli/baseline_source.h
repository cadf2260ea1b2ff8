#pragma once
// What the offline commands take from the history of sessions, which only
// the build with Qt's SQL module can reach: check --baseline its ref, report
// its trend across builds. That build sets the sources at start; without one,
// --baseline says it is not available and a report has no trend.

#include "Data/history_baseline.h"
#include "Report/report_trend.h"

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

// A report's trend: the session of `app` that started at `start` (on the log's
// clock, in seconds) and the builds before it.
struct TrendRequest {
    std::string app;
    double start = 0;
    std::optional<std::string> history;  // its URL; the default history when absent
};

// Nothing when the session is not in the history, or there is no history yet
// (a default one that does not exist is not made). Throws UsageError when the
// history named cannot be read.
using TrendSource = std::optional<ReportTrend> (*)(const TrendRequest& request);

void set_trend_source(TrendSource source);
TrendSource trend_source();

// "history" or "history:N" (N from 1); throws UsageError otherwise.
int baseline_sessions_of(std::string_view given);

}  // namespace zarvo::cli
