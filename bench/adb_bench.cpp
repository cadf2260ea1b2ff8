// The cost of talking to the headset through adb: one child, and one poll of
// the device poller (a pull, then the running-activities query: fourteen
// children), against the stand-in adb with a ready headset; and the cost of
// an answer far too large.

#include "Common/adb_commands.h"
#include "Common/adb_manager.h"
#include "Common/zarvo_helper.h"
#include "support/fake_headset.h"
#include "support/temp_home.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace zarvo {
namespace {

struct Setting {
    Setting() { start_core_services(); }
    test::TempHome home;
    test::FakeHeadset headset;
    ADBManager manager{headset.adb(), headset.apk_path()};
};

void one_child(benchmark::State& state)
{
    Setting setting;
    const auto command = adb_commands::get_model(setting.manager.adb);
    for (auto _ : state)
        benchmark::DoNotOptimize(setting.manager.execute_cmd_command(command));
}
BENCHMARK(one_child)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(10)->ReportAggregatesOnly(true);

void one_poll(benchmark::State& state)
{
    Setting setting;
    for (auto _ : state) {
        setting.manager.get_csv(get_temp_csv_dir());
        benchmark::DoNotOptimize(setting.manager.get_package_names());
    }
    if (setting.headset.calls().size() != static_cast<std::size_t>(14 * state.iterations()))
        state.SkipWithError("a poll did not start fourteen children");
}
BENCHMARK(one_poll)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(10)->ReportAggregatesOnly(true);

// The peak resident memory of this process so far, in MB, where the system
// tells it (Linux); 0 elsewhere.
double peak_resident_mb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// A broken adb that prints 200 MB in place of a model name. Run it alone for
// a peak memory of its own.
void oversized_answer(benchmark::State& state)
{
    Setting setting;
    auto headset = test::ready_headset();
    headset.flood_for = "getprop ro.product.model";
    headset.flood_bytes = 200 << 20;
    setting.headset.set_state(headset);
    const auto command = adb_commands::get_model(setting.manager.adb);
    double answered = 0;
    for (auto _ : state) {
        try {
            answered += static_cast<double>(setting.manager.execute_cmd_command(command).size() > 0);
        } catch (const std::exception& failure) {
            benchmark::DoNotOptimize(failure.what());
        }
    }
    state.counters["answered"] = answered;  // calls that took the flood for an answer
    state.counters["peak_MB"] = peak_resident_mb();
}
BENCHMARK(oversized_answer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace zarvo

BENCHMARK_MAIN();
