/*
 * Keeps the history-backed baseline and trend sources as atomic function pointers, null until a
 * build sets them, and parses the --baseline text into a session count.
 */
#include "Cli/baseline_source.h"

#include "Cli/cli_app.h"

#include <atomic>
#include <charconv>

namespace zarvo::cli {

namespace {
std::atomic<BaselineSource> baseline{nullptr};
std::atomic<TrendSource> trend{nullptr};
}  // namespace

void set_baseline_source(BaselineSource given) { baseline.store(given); }
BaselineSource baseline_source() { return baseline.load(); }
void set_trend_source(TrendSource given) { trend.store(given); }
TrendSource trend_source() { return trend.load(); }

int baseline_sessions_of(std::string_view given)
{
    constexpr std::string_view word = "history";
    if (given == word)
        return default_baseline_sessions;
    if (given.starts_with("history:")) {
        const std::string_view count = given.substr(word.size() + 1);
        int sessions = 0;
        // from_chars must consume the whole count and give at least 1: "history:3" gives 3, while
        // "history:", "history:0", "history:3x" or a count too big for int throw.
        const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), sessions);
        if (!count.empty() && error == std::errc() && end == count.data() + count.size() && sessions >= 1)
            return sessions;
    }
    throw UsageError("--baseline takes history or history:N, N the number of sessions (1 or more), not '" +
                     std::string(given) + "'");
}

}  // namespace zarvo::cli
