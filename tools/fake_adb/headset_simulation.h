#pragma once
// What a live simulated headset shows at a given second: which app runs, the
// activity listing, and the performance log rows its metrics service writes.
// Everything is a pure function of the seed, the apps, the second the
// recording began and the second asked about, so the same inputs give the
// same bytes in any process at any time.

#include <cstdint>
#include <string>
#include <vector>

namespace fake_adb {

// Seconds each app stays in the foreground before the next one takes over.
inline constexpr std::int64_t turn_seconds = 30;

struct Simulation {
    std::uint64_t seed = 1;
    // Package names, taking turns in this order; none may hold a "-", as the
    // log names carry them between "-".
    std::vector<std::string> apps{"com.zarvo.skyrace", "com.zarvo.museum"};
};

// The index in apps of the app in the foreground at second `t` (seconds
// since the epoch). Turns begin at whole multiples of turn_seconds.
std::size_t running_app(const Simulation& simulation, std::int64_t t);

// The headset's activity listing at second `t`: the running app on top of
// the home activity.
std::string activity_listing(const Simulation& simulation, std::int64_t t);

// The header row of every log, line end included.
const std::string& log_header();

// The name of the log that app `app` writes in the recording that began at
// `started`: "<its first second>-<package>-performance.csv", so one app's
// logs sort by time.
std::string log_name(const Simulation& simulation, std::int64_t started, std::size_t app);

// The row written at second `t` (not before `started`) for the app running
// then, line end included.
std::string log_row(const Simulation& simulation, std::int64_t started, std::int64_t t);

}  // namespace fake_adb
