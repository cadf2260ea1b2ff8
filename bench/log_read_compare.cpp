// The log read of the chart updater, timed for the comparison table that
// log_read_compare.py prints beside pandas and wc -l on the same files.
// Usage:
//   log_read_compare write DIR ROWS...  writes DIR/run-alpha-performance-ROWS.csv
//   log_read_compare read FILE          best of five of each kind of read, in ms
// Kinds: "cold" is the first read of a new reader into an empty list (fresh
// memory); "new_app" a reader that read another log before, into a list
// that holds that log's samples; "whole" the whole read again with the same
// buffers; "grown" a re-read after one more row (only the new row parsed,
// the old bytes compared); "unchanged" a re-read of the same bytes; "touch"
// the first touch of as much fresh memory as the first read needs.

#include "Data/csv_reader.h"
#include "log_generator.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double best_of_five(const std::function<void()>& prepare, const std::function<void()>& run)
{
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        prepare();
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "log_read_compare: %s\n", what);
        std::exit(1);
    }
}

int read_kinds(const fs::path& original)
{
    // A store of its own: the file grows here, the original stays.
    const fs::path dir = zarvo::test::make_temp_dir("zarvo-compare");
    const fs::path store = dir / "Performance";
    fs::create_directories(store);
    const fs::path log = store / "run-alpha-performance-1.csv";
    const fs::path other = store / "run-beta-performance-1.csv";
    fs::copy_file(original, log);
    fs::copy_file(original, other);
    const auto size = static_cast<double>(fs::file_size(log));

    std::vector<zarvo::ZarvoData> expected;
    {
        zarvo::CSVReader reader(dir);
        reader.get_csv_names();
        expected = reader.read_file("alpha");
    }
    const std::size_t rows = expected.size();

    std::unique_ptr<zarvo::CSVReader> reader;
    std::vector<zarvo::ZarvoData> held;
    const double cold = best_of_five(
        [&] {
            reader = std::make_unique<zarvo::CSVReader>(dir);
            reader->get_csv_names();
            held = {};
        },
        [&] { reader->read_file("alpha", held); });
    check(held.size() == rows, "cold read: wrong number of samples");

    const double new_app = best_of_five([&] { reader->read_file("beta", held); },
                                        [&] { reader->read_file("alpha", held); });
    check(held.size() == rows, "new app: wrong number of samples");

    std::vector<zarvo::ZarvoData> whole_samples;
    const double whole = best_of_five([&] { whole_samples = {}; },
                                      [&] { whole_samples = reader->read_file("alpha"); });
    check(whole_samples == expected, "whole read: wrong samples");

    reader->read_file("alpha", held);
    std::size_t next = rows;
    zarvo::SamplesUpdate update;
    const double grown = best_of_five(
        [&] { std::ofstream(log, std::ios::binary | std::ios::app) << zarvo::bench::realistic_row(next++); },
        [&] { update = reader->read_file("alpha", held); });
    check(update.change == zarvo::SamplesChange::appended && held.size() == rows + 5,
          "grown: the rows were not appended");

    const double unchanged = best_of_five([] {}, [&] { update = reader->read_file("alpha", held); });
    check(update.change == zarvo::SamplesChange::unchanged, "unchanged: a change was reported");

    fs::remove_all(dir);
    // What the first read's fresh memory alone costs here: as many bytes as
    // the log and its samples, each page touched once. Once only: memory
    // given back may come again without being fresh.
    const std::size_t fresh_bytes = static_cast<std::size_t>(size) + rows * sizeof(zarvo::ZarvoData);
    const auto start = Clock::now();
    {
        std::unique_ptr<volatile char[]> fresh(new volatile char[fresh_bytes]);
        for (std::size_t at = 0; at < fresh_bytes; at += 4096)
            fresh[at] = 1;
    }
    const double touch = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("{\"rows\": %zu, \"bytes\": %.0f, \"cold\": %.3f, \"new_app\": %.3f, \"whole\": %.3f, "
                "\"grown\": %.3f, \"unchanged\": %.3f, \"fresh_bytes\": %zu, \"touch\": %.3f}\n",
                rows, size, cold, new_app, whole, grown, unchanged, fresh_bytes, touch);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc > 3) {
        for (int i = 3; i < argc; ++i) {
            const auto rows = static_cast<std::size_t>(std::strtoull(argv[i], nullptr, 10));
            const fs::path file = fs::path(argv[2]) / ("run-alpha-performance-" + std::to_string(rows) + ".csv");
            zarvo::bench::write_realistic_log(file, rows);
            std::printf("%s\n", file.string().c_str());
        }
        return 0;
    }
    if (mode == "read" && argc == 3)
        return read_kinds(argv[2]);
    std::fprintf(stderr, "usage: %s write DIR ROWS... | read FILE\n", argv[0]);
    return 2;
}
