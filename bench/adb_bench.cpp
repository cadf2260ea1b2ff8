// The cost of talking to the headset through adb: one child, and one poll of
// the device poller (a pull, then the running-activities query: fourteen
// children), against the stand-in adb with a ready headset.

#include "Common/adb_commands.h"
#include "Common/adb_manager.h"
#include "Common/zarvo_helper.h"
#include "support/fake_headset.h"
#include "support/temp_home.h"

#include <benchmark/benchmark.h>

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

}  // namespace
}  // namespace zarvo

BENCHMARK_MAIN();
