#include "log_generator.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace zarvo::bench {

std::string realistic_row(std::size_t i, std::mt19937& random)
{
    const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    char text[256];
    const int length = std::snprintf(
        text, sizeof text, "%lld,%d,%d,%d,1600,1600,72,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d.%d,%d.%02d,1.2.0\n",
        1718000000000LL + static_cast<long long>(i) * 1000, between(68, 72), between(2, 4), between(2, 4),
        between(0, 2), between(11, 16), between(2, 6), between(5, 12), between(0, 3), between(0, 1),
        between(10, 90), between(10, 99), between(2000, 4500), between(1500, 3500), between(35, 55),
        between(0, 9), between(35, 60), between(0, 99));
    return std::string(text, static_cast<std::size_t>(length));
}

std::size_t write_realistic_log(const std::filesystem::path& file, std::size_t rows)
{
    std::ofstream out(file, std::ios::binary);
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    out << "timeStamp,fps,cpu_level,gpu_level,eyebuffer_width,eyebuffer_height,display_refresh_rate,"
           "invalid_frame,frameTime,system_render_time,cpu_renderer_time,foveation_level,single_pass,"
           "cpu_utilization,gpu_utilization,used_memory,available_memory,cpu_temperature,gpu_temperature,"
           "sdk_version\n";
    std::mt19937 random(42);
    for (std::size_t i = 0; i < rows; ++i)
        out << realistic_row(i, random);
    out.flush();
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    return static_cast<std::size_t>(std::filesystem::file_size(file));
}

}  // namespace zarvo::bench
