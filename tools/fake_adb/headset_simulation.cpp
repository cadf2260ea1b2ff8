#include "headset_simulation.h"

#include "log_rows/log_rows.h"

#include <stdexcept>

namespace fake_adb {
namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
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

}  // namespace fake_adb
