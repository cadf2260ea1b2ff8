// Writing the session report of a whole log: 10,000, 100,000 (the most drawn
// one by one) and 1,000,000 samples (reduced to the lowest and highest value
// per bucket), alone and beside a reference as long. The page's size is the
// counter "bytes"; the whole write, summary and incidents included, must stay
// within a second and 10 MB at 1,000,000 samples.

#include "Report/session_report.h"
#include "realistic_samples.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zarvo::bench {
namespace {

namespace fs = std::filesystem;

ReportInput input_of(std::size_t count, bool with_reference)
{
    ReportInput input;
    input.app = "com.example.game";
    input.log_file = "/sdcard/Performance/1718000000-com.example.game-performance.csv";
    input.samples = samples_of(count);
    if (with_reference)
        input.reference = ReportReference{"earlier.csv", samples_of(count)};
    input.device = ReportDevice{"Zarvo One", "ZV0123456789"};
    input.tool_version = "1.1.0";
    return input;
}

void BM_WriteReport(benchmark::State& state)
{
    const ReportInput input = input_of(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    const zarvo::test::TempDir dir("zarvo-report-bench");
    const fs::path file = dir.path() / "report.html";
    for (auto _ : state)
        write_report(file, input);
    state.counters["bytes"] = static_cast<double>(fs::file_size(file));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteReport)
    ->ArgNames({"samples", "reference"})
    ->Args({10'000, 0})
    ->Args({100'000, 0})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond);

// The page alone, without the file.
void BM_RenderReport(benchmark::State& state)
{
    const ReportInput input = input_of(static_cast<std::size_t>(state.range(0)), false);
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string page = render_report(input);
        size = page.size();
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_RenderReport)->ArgName("samples")->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo::bench

BENCHMARK_MAIN();
