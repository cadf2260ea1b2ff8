// Peak memory of one whole read of a generated log of ROWS rows, compared
// with the size of the records it yields. Usage: log_read_memory ROWS
// The log is written row by row first, so the process's peak before the read
// is small and the growth of the peak is the read's own.

#include "Data/csv_reader.h"
#include "log_generator.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

long peak_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ROWS\n", argv[0]);
        return 2;
    }
    const auto rows = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
    const fs::path dir = fs::temp_directory_path() / ("zarvo-memory-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir / "Performance");
    const std::size_t file_size =
        zarvo::bench::write_realistic_log(dir / "Performance" / "run-alpha-performance-1.csv", rows);

    zarvo::CSVReader reader(dir);
    reader.get_csv_names();
    const long before = peak_kib();
    const auto samples = reader.read_file("alpha");
    const long after = peak_kib();
    fs::remove_all(dir);

    const double records_mib = static_cast<double>(samples.size() * sizeof(zarvo::ZarvoData)) / (1024.0 * 1024.0);
    const double growth_mib = static_cast<double>(after - before) / 1024.0;
    std::printf("rows %zu, log %.1f MiB, records %.1f MiB (%zu bytes each), peak growth %.1f MiB = %.2f x records\n",
                samples.size(), static_cast<double>(file_size) / (1024.0 * 1024.0), records_mib,
                sizeof(zarvo::ZarvoData), growth_mib, records_mib > 0 ? growth_mib / records_mib : 0.0);
    return samples.size() == rows ? 0 : 1;
}
