#pragma once
// The report of a session that is in the history: how a few figures went
// across the builds before it, each regression marked.

#include <optional>
#include <string>
#include <vector>

namespace zarvo {

struct ReportTrend {
    std::vector<std::string> keys;  // summary keys, one column each
    struct Row {
        std::string build;
        std::string device;
        std::vector<std::optional<double>> values;  // one per key
        std::vector<bool> regressions;              // one per key
        bool this_session = false;
    };
    std::vector<Row> rows;  // oldest first, this session last
};

// The keys a report's trend shows.
std::vector<std::string> report_trend_keys();

// The section, empty without rows.
std::string trend_section(const ReportTrend& trend);

}  // namespace zarvo
