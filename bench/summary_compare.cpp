// The summary of zarvo-perf, timed for the table that summary_compare.py
// prints beside a pandas script computing the same nineteen figures.
// Usage:
//   summary_compare write FILE ROWS realistic|random
//       realistic: a headset's session at 72 Hz, 1 % of samples dropping in
//       spells of one to three, temperatures below the threshold (about one
//       incident per hundred samples); random: every figure drawn at random,
//       an incident on most rows
//   summary_compare time FILE
//       best of five, in ms: the read alone (read_log_file into a fresh
//       list), the read with the summary and the incidents (read_session),
//       and that with the JSON written to nowhere (as summary --json)

#include "Cli/session_input.h"
#include "Cli/summary_command.h"
#include "Data/csv_reader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double best_of_five(const std::function<void()>& run)
{
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// Takes every byte and keeps none.
class Nowhere : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

std::string tenths(long value)
{
    return std::to_string(value / 10) + "." + std::to_string(value % 10);
}

int write_log(const std::string& file, std::size_t rows, const std::string& kind)
{
    std::mt19937_64 random(7);
    const auto between = [&](long low, long high) { return std::uniform_int_distribution<long>(low, high)(random); };
    std::ofstream out(file, std::ios::binary);
    out << "timeStamp,fps,cpu_level,gpu_level,eyebuffer_width,eyebuffer_height,refresh_rate,invalid_frame,"
           "frame_time,system_render_time,cpu_frame_time,foveation_level,single_pass,cpu_utilization,"
           "gpu_utilization,used_memory,available_memory,cpu_temperature,gpu_temperature,sdk_version\n";
    long cpu_temperature = 420;
    long gpu_temperature = 450;
    long drop_left = 0;
    std::string row;
    for (std::size_t i = 0; i < rows; ++i) {
        long fps, refresh = 72, invalid, frame_time, cpu_t, gpu_t;
        if (kind == "random") {
            refresh = between(0, 1) != 0 ? 90 : 72;
            fps = between(0, 120);
            invalid = between(0, 3);
            frame_time = between(5, 40);
            cpu_t = between(300, 700);
            gpu_t = between(300, 700);
        } else {
            if (drop_left == 0 && between(0, 999) < 5)
                drop_left = between(1, 3);
            const bool drop = drop_left > 0;
            drop_left -= drop ? 1 : 0;
            fps = drop ? between(45, 64) : between(70, 72);
            invalid = drop ? between(1, 9) : 0;
            frame_time = drop ? between(16, 25) : between(11, 14);
            cpu_temperature = std::clamp(cpu_temperature + between(-3, 3), 350L, 495L);
            gpu_temperature = std::clamp(gpu_temperature + between(-3, 3), 350L, 495L);
            cpu_t = cpu_temperature;
            gpu_t = gpu_temperature;
        }
        row = std::to_string(1718000000 + static_cast<long>(i)) + ',' + std::to_string(fps) + ',' +
              std::to_string(between(2, 4)) + ',' + std::to_string(between(2, 4)) + ",1600,1600," +
              std::to_string(refresh) + ',' + std::to_string(invalid) + ',' + std::to_string(frame_time) + ',' +
              std::to_string(between(2, 6)) + ',' + std::to_string(between(5, 12)) + ',' +
              std::to_string(between(0, 3)) + ",1," + std::to_string(between(10, 90)) + ',' +
              std::to_string(between(10, 99)) + ',' + std::to_string(between(2000, 4500)) + ',' +
              std::to_string(between(1500, 3500)) + ',' + tenths(cpu_t) + ',' + tenths(gpu_t) + ",1.2.0\n";
        out << row;
    }
    return out ? 0 : 1;
}

int time_summary(const std::string& file)
{
    std::size_t samples = 0;
    std::size_t incidents = 0;
    const double read = best_of_five([&] { samples = zarvo::read_log_file(file).size(); });
    const double summary = best_of_five([&] { incidents = zarvo::cli::read_session(file).incidents.size(); });
    Nowhere nowhere;
    std::ostream out(&nowhere);
    const double json = best_of_five([&] { zarvo::cli::write_summary_json(out, zarvo::cli::read_session(file)); });
    const double text = best_of_five([&] { out << zarvo::cli::summary_listing(zarvo::cli::read_session(file)); });
    std::printf("{\"samples\": %zu, \"incidents\": %zu, \"read\": %.3f, \"summary\": %.3f, \"json\": %.3f, "
                "\"text\": %.3f}\n",
                samples, incidents, read, summary, json, text);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 5)
        return write_log(argv[2], static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10)), argv[4]);
    if (mode == "time" && argc == 3)
        return time_summary(argv[2]);
    std::fprintf(stderr, "usage: %s write FILE ROWS realistic|random | time FILE\n", argv[0]);
    return 2;
}
