// The session review over a whole log, as the chart updater would compute it
// after each re-read: the summary, the incidents and their causes of 100,000
// and 1,000,000 samples (a day and a half and eleven days at one sample a
// second).

#include "Data/incident_cause.h"
#include "Data/session_incidents.h"
#include "Data/session_summary.h"
#include "Data/session_warmth.h"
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

// The headroom and warm-versus-cold rows alone, the summary's share for them.
void BM_WarmthRows(benchmark::State& state)
{
    const auto& samples = samples_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        SessionSummary summary;
        add_warmth_rows(samples, summary);
        benchmark::DoNotOptimize(summary);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WarmthRows)->ArgName("samples")->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// 1,000,000 realistic samples with their own drops smoothed away and 10,000
// low-FPS drops planted, one every 100 samples, 1 to 20 samples long.
const std::vector<ZarvoData>& planted_drops()
{
    static const std::vector<ZarvoData> samples = [] {
        std::vector<ZarvoData> planted = samples_of(1'000'000);
        for (std::size_t i = 0; i < planted.size(); ++i) {
            planted[i].fps = 71;
            planted[i].invalid_frame = 0;
            const std::size_t into = i % 100;
            if (into >= 50 && into < 51 + (i / 100) % 20)
                planted[i].fps = 50;
        }
        return planted;
    }();
    return samples;
}

void BM_Causes(benchmark::State& state)
{
    const auto& samples = planted_drops();
    const std::vector<Incident> incidents = find_incidents(samples);
    const auto frames = std::count_if(incidents.begin(), incidents.end(),
                                      [](const Incident& i) { return i.kind == IncidentKind::low_fps; });
    for (auto _ : state) {
        const auto causes = find_causes(samples, incidents);
        benchmark::DoNotOptimize(causes.data());
    }
    state.counters["low_fps_incidents"] = static_cast<double>(frames);
    state.counters["incidents"] = static_cast<double>(incidents.size());
}
BENCHMARK(BM_Causes)->Unit(benchmark::kMillisecond);

// The summary of the same session, the time the causes are measured against.
void BM_SummaryOfPlantedDrops(benchmark::State& state)
{
    const auto& samples = planted_drops();
    for (auto _ : state)
        benchmark::DoNotOptimize(summarize_session(samples));
}
BENCHMARK(BM_SummaryOfPlantedDrops)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo::bench

BENCHMARK_MAIN();
