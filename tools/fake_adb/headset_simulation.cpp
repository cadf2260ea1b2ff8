/*
 * Derives what the simulated headset shows at a second purely from the seed, the app list and the
 * times given. The foreground app rotates through the apps every turn_seconds, and the activity
 * listing, log names, log rows and marker dump all go through running_app so they agree on it.
 * check rejects an empty app list before any division by the app count.
 */
#include "headset_simulation.h"

#include "log_rows/log_rows.h"

#include <iterator>
#include <stdexcept>

namespace fake_adb {
namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    // Rounds toward negative infinity where C++ division truncates: floor_div(-1, 30) is -1, not
    // 0, so seconds before the epoch still fall into whole turns.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

void check(const Simulation& simulation)
{
    if (simulation.apps.empty())
        throw std::invalid_argument("a simulated headset needs at least one app");
}

}  // namespace

std::size_t running_app(const Simulation& simulation, std::int64_t t)
{
    check(simulation);
    const auto count = static_cast<std::int64_t>(simulation.apps.size());
    const std::int64_t turn = floor_div(t, turn_seconds);
    // Takes the turn modulo the app count, kept non-negative: with two apps, t = 95 is turn 3 and
    // runs app 1.
    return static_cast<std::size_t>(turn - floor_div(turn, count) * count);
}

std::string activity_listing(const Simulation& simulation, std::int64_t t)
{
    const std::string& app = simulation.apps[running_app(simulation, t)];
    const std::string task = std::to_string(12 + floor_div(t, turn_seconds) % 80);
    const std::string record = "ActivityRecord{4c2e u0 " + app + "/.MainActivity t" + task + "}";
    return "  Display #0 (activities from top to bottom):\n"
           "    * Task{8a1f u0 #" + task + " type=standard A=10092:" + app + "}\n"
           "      mResumedActivity: " + record + "\n"
           "        Run #1: " + record + "\n"
           "        Run #0: ActivityRecord{91d0 u0 com.zarvo.vraio.home/.HomeActivity t2}\n"
           "  ResumedActivity: " + record + "\n";
}

const std::string& log_header()
{
    return zarvo::log_rows::header();
}

std::string log_name(const Simulation& simulation, std::int64_t started, std::size_t app)
{
    check(simulation);
    const auto count = static_cast<std::int64_t>(simulation.apps.size());
    const std::int64_t first_turn = floor_div(started, turn_seconds);
    std::int64_t first = started;
    // Finds the first turn, starting with the one holding started, in which the app runs. If that
    // is started's own turn the log begins at started, otherwise at that turn's first second: with
    // two apps and started = 100, app 1 gets 100 and app 0 gets 120.
    for (std::int64_t k = 0; k < count; ++k) {
        if (running_app(simulation, (first_turn + k) * turn_seconds) == app) {
            first = k == 0 ? started : (first_turn + k) * turn_seconds;
            break;
        }
    }
    return std::to_string(first) + "-" + simulation.apps.at(app) + "-performance.csv";
}

std::string log_row(const Simulation& simulation, std::int64_t started, std::int64_t t)
{
    return zarvo::log_rows::row(simulation.seed, running_app(simulation, t), started, t);
}

std::pair<std::string, std::string> scene_names(std::size_t app)
{
    static const std::pair<const char*, const char*> scenes[] = {
        {"menu", "race"}, {"lobby", "gallery"}, {"intro", "level"}};
    const auto& [first, second] = scenes[app % std::size(scenes)];
    return {first, second};
}

std::string marker_log(const Simulation& simulation, std::int64_t now)
{
    check(simulation);
    std::string dump = "--------- beginning of main\n";
    const auto line = [&](std::int64_t second, const char* millis, std::size_t app, const std::string& text) {
        // Each app gets its own pid and tid, 100 apart per app index.
        const std::string pid = std::to_string(4100 + 100 * app);
        const std::string tid = std::to_string(4117 + 100 * app);
        dump += "  " + std::to_string(second) + "." + millis + "  " + pid + "  " + tid + " I ZarvoMarker: " + text +
                "\n";
    };
    const std::int64_t from = now - log_buffer_seconds;
    // Walks every scene whose first second lies at or before now, starting with the scene holding
    // now minus the buffer; even scenes begin a turn and use the app's first scene name.
    for (std::int64_t scene = floor_div(from, scene_seconds); scene * scene_seconds <= now; ++scene) {
        const std::int64_t begins = scene * scene_seconds;
        const std::size_t app = running_app(simulation, begins);
        const auto names = scene_names(app);
        const std::string& name = scene % 2 == 0 ? names.first : names.second;
        // A line shows once its second has passed.
        if (begins >= from && begins <= now - 1)
            line(begins, "250", app, "start " + name);
        // Lines are kept only within the buffer and before now: with now = 1000 the walk starts at
        // the scene beginning at 390, whose start line is dropped while its stop line at 404 is
        // kept.
        const std::int64_t ends = begins + scene_seconds - 1;
        if (ends >= from && ends <= now - 1)
            line(ends, "750", app, "stop " + name);
    }
    return dump;
}

}  // namespace fake_adb
