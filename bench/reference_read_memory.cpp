// Peak memory and time of reading one reference log, the whole-file way
// (read_log_file) or piece by piece (stream_log_file), for a generated log
// of ROWS rows or a binary file of MIB mebibytes (bytes of no text encoding,
// as a video holds them). One read per process keeps the peak its own; the
// file is written piece by piece first, so the peak before the read is small.
// Usage: reference_read_memory log ROWS whole|stream
//        reference_read_memory binary MIB whole|stream

#include "Data/csv_reader.h"
#include "Data/log_stream.h"
#include "log_generator.h"
#include "support/temp_dir.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

std::size_t write_binary(const fs::path& file, std::size_t mib)
{
    std::ofstream out(file, std::ios::binary);
    std::string piece(std::size_t{1} << 20, '\0');
    std::uint32_t state = 12345;
    for (std::size_t m = 0; m < mib; ++m) {
        for (char& c : piece) {
            state = state * 1664525u + 1013904223u;
            c = static_cast<char>(state >> 24);
        }
        if (m == 0)
            std::memcpy(piece.data(), "\x89PNG\r\n\x1a\n", 8);
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    return mib << 20;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "log") != 0 && std::strcmp(argv[1], "binary") != 0) ||
        (std::strcmp(argv[3], "whole") != 0 && std::strcmp(argv[3], "stream") != 0)) {
        std::fprintf(stderr, "usage: %s log ROWS whole|stream | binary MIB whole|stream\n", argv[0]);
        return 2;
    }
    const auto count = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
    const fs::path dir = zarvo::test::make_temp_dir("zarvo-reference");
    const fs::path file = dir / "reference.csv";
    const std::size_t file_size = std::strcmp(argv[1], "log") == 0 ? zarvo::bench::write_realistic_log(file, count)
                                                                    : write_binary(file, count);
    const long before = peak_kib();
    const auto start = std::chrono::steady_clock::now();
    std::string outcome;
    try {
        const auto samples =
            std::strcmp(argv[3], "whole") == 0 ? zarvo::read_log_file(file) : zarvo::stream_log_file(file);
        outcome = std::to_string(samples.size()) + " samples (" +
                  std::to_string(samples.size() * sizeof(zarvo::ZarvoData) >> 20) + " MiB of records)";
    } catch (const zarvo::ZarvoError& error) {
        outcome = std::string("refused: ") + error.kind();
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    const long after = peak_kib();
    fs::remove_all(dir);
    std::printf("%s %s, %zu MiB: %s; peak %ld MiB (before the read %ld MiB); %.2f s\n", argv[1], argv[3],
                file_size >> 20, outcome.c_str(), after / 1024, before / 1024, wall.count());
    return 0;
}
