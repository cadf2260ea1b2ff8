#pragma once
// What a live simulated headset shows at a given second: which app runs, the
// activity listing, and the performance log rows its metrics service writes.
// Everything is a pure function of the seed, the apps, the second the
// recording began and the second asked about, so the same inputs give the
// same bytes in any process at any time.

#include <cstdint>
#include <string>
#include <utility>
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

// The app's markers in the headset's log: each turn is two scenes of
// scene_seconds, and the running app writes "start SCENE" a quarter second
// into a scene and "stop SCENE" a quarter second before its end, under the
// tag ZarvoMarker.
inline constexpr std::int64_t scene_seconds = turn_seconds / 2;

// The names of app `app`'s two scenes, in the order it plays them.
std::pair<std::string, std::string> scene_names(std::size_t app);

// The dump of the marker log ("logcat -d -v epoch -s ZarvoMarker:I") at
// second `now`: every marker line of the last log_buffer_seconds whose second
// has passed, oldest first, in epoch format
// "  SECONDS.MILLIS  PID  TID I ZarvoMarker: TEXT", each app with its own pid.
inline constexpr std::int64_t log_buffer_seconds = 600;
std::string marker_log(const Simulation& simulation, std::int64_t now);

}  // namespace fake_adb
