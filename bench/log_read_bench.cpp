// The whole read of an app's newest log (open, decode, parse, convert) at
// three log sizes, the re-read of a log grown by a row, and the parse alone.

#include "Data/csv_reader.h"
#include "Data/log_parser.h"
#include "log_generator.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace zarvo::bench {
namespace {

namespace fs = std::filesystem;

// One temporary CSV directory per log size, made on first use.
class Store {
public:
    ~Store()
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    const fs::path& temp_csv_dir(std::size_t rows)
    {
        auto [dir, is_new] = dirs_.try_emplace(rows, root_ / std::to_string(rows));
        if (is_new) {
            fs::create_directories(dir->second / "Performance");
            sizes_[rows] = write_realistic_log(dir->second / "Performance" / "run-alpha-performance-1.csv", rows);
        }
        return dir->second;
    }

    std::size_t size(std::size_t rows) { return sizes_.at(rows); }

private:
    fs::path root_ = zarvo::test::make_temp_dir("zarvo-bench");
    std::map<std::size_t, fs::path> dirs_;
    std::map<std::size_t, std::size_t> sizes_;
};

Store store;

// A whole read as the chart updater makes it when another app is shown: into
// its list, with the memory of the reads before.
void BM_ReadNewestLog(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    const fs::path dir = store.temp_csv_dir(rows);
    if (!fs::exists(dir / "Performance" / "run-beta-performance-1.csv"))
        fs::copy_file(dir / "Performance" / "run-alpha-performance-1.csv",
                      dir / "Performance" / "run-beta-performance-1.csv");
    // Kept from one repetition to the next, as the updater keeps them: only
    // the very first read touches fresh memory.
    static std::map<std::size_t, std::pair<CSVReader, std::vector<ZarvoData>>> kept;
    auto& [reader, samples] = kept.try_emplace(rows, CSVReader(dir), std::vector<ZarvoData>{}).first->second;
    reader.get_csv_names();
    bool alpha = true;
    for (auto _ : state) {
        reader.read_file(alpha ? "alpha" : "beta", samples);
        alpha = !alpha;
        if (samples.size() != rows)
            state.SkipWithError("wrong number of samples");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * store.size(rows)));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}
BENCHMARK(BM_ReadNewestLog)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// read_file(app): a fresh list each time, whose memory is touched anew.
void BM_ReadIntoAFreshList(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    CSVReader reader(store.temp_csv_dir(rows));
    reader.get_csv_names();
    for (auto _ : state) {
        auto samples = reader.read_file("alpha");
        benchmark::DoNotOptimize(samples.data());
        if (samples.size() != rows)
            state.SkipWithError("wrong number of samples");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * store.size(rows)));
}
BENCHMARK(BM_ReadIntoAFreshList)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The re-read of the chart updater once its log has grown by a row: the
// bytes read before are compared with the fresh file, and only the new row
// is parsed and appended.
void BM_ReReadGrownByOneRow(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    const fs::path dir = store.temp_csv_dir(rows) / "grown";
    fs::create_directories(dir / "Performance");
    const fs::path log = dir / "Performance" / "run-alpha-performance-1.csv";
    fs::copy_file(store.temp_csv_dir(rows) / "Performance" / "run-alpha-performance-1.csv", log,
                  fs::copy_options::overwrite_existing);
    CSVReader reader(dir);
    reader.get_csv_names();
    std::vector<ZarvoData> samples;
    reader.read_file("alpha", samples);
    std::size_t next = rows;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(log, std::ios::binary | std::ios::app) << realistic_row(next++);
        state.ResumeTiming();
        const auto update = reader.read_file("alpha", samples);
        if (update.change != SamplesChange::appended || samples.size() != next)
            state.SkipWithError("the row was not appended");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * store.size(rows)));
    fs::remove_all(dir);
}
BENCHMARK(BM_ReReadGrownByOneRow)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The parse alone, from text already in memory.
void BM_ParseLogText(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    std::ifstream in(store.temp_csv_dir(rows) / "Performance" / "run-alpha-performance-1.csv", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    const auto reading = state.range(1) != 0 ? RowReading::exact_only : RowReading::quick_first;
    // Into a list whose memory is reused, as the updater's is: the parse's
    // own cost, without the first touch of fresh memory.
    static std::vector<ZarvoData> samples;
    const std::string file = "log.csv";
    for (auto _ : state) {
        samples.clear();
        parse_log_rows(bytes, file, LogPlace{}, samples, reading);
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
    state.SetLabel(reading == RowReading::exact_only ? "exact only" : "quick first");
}
BENCHMARK(BM_ParseLogText)
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Args({1'000'000, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo::bench

BENCHMARK_MAIN();
