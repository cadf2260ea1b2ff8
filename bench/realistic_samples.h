#pragma once
// Samples like a headset's, for the benchmarks of what is computed over a
// whole session: the review and the report.

#include "Data/zarvo_data.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace zarvo::bench {

// Samples like a headset's at 72 Hz: a steady frame rate with short spells of
// dropped frames, and temperatures that wander across the 50 °C threshold.
inline std::vector<ZarvoData> realistic_samples(std::size_t count)
{
    std::mt19937 random(42);
    const auto between = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    // Copied rather than assigned from literals, which GCC 12 at -O2
    // misreads as an overlapping copy (-Wrestrict).
    const std::string single_pass = "1";
    const std::string sdk_version = "1.2.0";
    std::vector<ZarvoData> samples(count);
    double cpu_temperature = 42.0;
    double gpu_temperature = 45.0;
    std::int64_t drop_left = 0;
    for (std::size_t i = 0; i < count; ++i) {
        ZarvoData& s = samples[i];
        if (drop_left == 0 && between(0, 99) < 3)
            drop_left = between(1, 3);
        const bool drop = drop_left > 0;
        drop_left -= drop ? 1 : 0;
        s.timeStamp = 1718000000 + static_cast<std::int64_t>(i);
        s.fps = drop ? between(45, 64) : between(70, 72);
        s.cpu_level = between(2, 4);
        s.gup_level = between(2, 4);
        s.eyebuffer_width = 1600;
        s.eyebuffer_height = 1600;
        s.display_refresh_rate = 72;
        s.invalid_frame = drop ? between(1, 9) : 0;
        s.frameTime = drop ? between(16, 25) : between(11, 14);
        s.system_render_time = between(2, 6);
        s.cpu_renderer_time = between(5, 12);
        s.foveation_level = between(0, 3);
        s.single_pass = single_pass;
        s.cpu_utilization = between(10, 90);
        s.gpu_utilization = between(10, 99);
        s.used_memory = between(2000, 4500);
        s.available_memory = between(1500, 3500);
        cpu_temperature = std::clamp(cpu_temperature + static_cast<double>(between(-3, 3)) / 10, 35.0, 58.0);
        gpu_temperature = std::clamp(gpu_temperature + static_cast<double>(between(-3, 3)) / 10, 35.0, 60.0);
        s.cpu_temperature = Temperature::real(cpu_temperature);
        s.gpu_temperature = Temperature::real(gpu_temperature);
        s.sdk_version = sdk_version;
    }
    return samples;
}

// realistic_samples(count), made once per count for the whole run.
inline const std::vector<ZarvoData>& samples_of(std::size_t count)
{
    static std::map<std::size_t, std::vector<ZarvoData>> made;
    auto found = made.find(count);
    if (found == made.end())
        found = made.emplace(count, realistic_samples(count)).first;
    return found->second;
}

}  // namespace zarvo::bench
