// The session review over a whole log, as the chart updater would compute it
// after each re-read: the summary and the incidents of 100,000 and 1,000,000
// samples (a day and a half and eleven days at one sample a second).

#include "Data/session_incidents.h"
#include "Data/session_summary.h"
#include "realistic_samples.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zarvo::bench {
namespace {

void BM_SessionSummary(benchmark::State& state)
{
    const auto& samples = samples_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(summarize_session(samples));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SessionSummary)->ArgName("samples")->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_Incidents(benchmark::State& state)
{
    const auto& samples = samples_of(static_cast<std::size_t>(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<Incident> incidents = find_incidents(samples);
        found = incidents.size();
        benchmark::DoNotOptimize(incidents.data());
    }
    state.counters["incidents"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Incidents)->ArgName("samples")->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo::bench

BENCHMARK_MAIN();
