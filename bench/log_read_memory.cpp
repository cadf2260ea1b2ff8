// Peak memory of the first read of a generated log of ROWS rows into a list
// (the memory the reader keeps for the next read included), compared with
// the size of the records it yields, and the read's user and system
// time (the system time is mostly the first touch of fresh memory).
// Usage: log_read_memory ROWS
// The log is written row by row first, so the process's peak before the read
// is small and the growth of the peak is the read's own.

#include "Data/csv_reader.h"
#include "log_generator.h"
#include "support/temp_dir.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

rusage usage_now()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage;
}

double milliseconds(const timeval& from, const timeval& to)
{
    return static_cast<double>(to.tv_sec - from.tv_sec) * 1e3 + static_cast<double>(to.tv_usec - from.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ROWS\n", argv[0]);
        return 2;
    }
    const auto rows = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
    const fs::path dir = zarvo::test::make_temp_dir("zarvo-memory");
    fs::create_directories(dir / "Performance");
    const std::size_t file_size =
        zarvo::bench::write_realistic_log(dir / "Performance" / "run-alpha-performance-1.csv", rows);

    zarvo::CSVReader reader(dir);
    reader.get_csv_names();
    const rusage before = usage_now();
    const auto start = std::chrono::steady_clock::now();
    // The first read of an app, into the updater's own list.
    std::vector<zarvo::ZarvoData> samples;
    reader.read_file("alpha", samples);
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
    const rusage after = usage_now();
    fs::remove_all(dir);

    const double records_mib = static_cast<double>(samples.size() * sizeof(zarvo::ZarvoData)) / (1024.0 * 1024.0);
    const double growth_mib = static_cast<double>(after.ru_maxrss - before.ru_maxrss) / 1024.0;
    const double log_mb = static_cast<double>(file_size) / 1e6;
    std::printf("rows %zu, log %.1f MiB, records %.1f MiB (%zu bytes each), peak growth %.1f MiB = %.2f x records\n",
                samples.size(), static_cast<double>(file_size) / (1024.0 * 1024.0), records_mib,
                sizeof(zarvo::ZarvoData), growth_mib, records_mib > 0 ? growth_mib / records_mib : 0.0);
    std::printf("  one read: wall %.1f ms (%.0f MB/s), user %.1f ms, system %.1f ms\n", wall.count(),
                log_mb / (wall.count() / 1e3), milliseconds(before.ru_utime, after.ru_utime),
                milliseconds(before.ru_stime, after.ru_stime));
    return samples.size() == rows ? 0 : 1;
}
