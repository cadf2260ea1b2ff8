#pragma once
// One performance sample: the twenty columns of a performance log row.

#include <cstdint>
#include <string>

namespace zarvo {

// A temperature is a real number read from a log (shown "45.0"), or the whole
// number 0 of a default record (shown "0").
struct Temperature {
    double value = 0.0;
    bool is_real = false;

    static Temperature real(double v) { return {v, true}; }
    bool operator==(const Temperature&) const = default;
};

// Field n is filled from column n of a log row.
struct ZarvoData {
    std::int64_t timeStamp = 0;
    std::int64_t fps = 0;
    std::int64_t cpu_level = 0;
    std::int64_t gup_level = 0;
    std::int64_t eyebuffer_width = 0;
    std::int64_t eyebuffer_height = 0;
    std::int64_t display_refresh_rate = 0;
    std::int64_t invalid_frame = 0;
    std::int64_t frameTime = 0;
    std::int64_t system_render_time = 0;
    std::int64_t cpu_renderer_time = 0;
    std::int64_t foveation_level = 0;
    std::string single_pass = "0";
    std::int64_t cpu_utilization = 0;
    std::int64_t gpu_utilization = 0;
    std::int64_t used_memory = 0;
    std::int64_t available_memory = 0;
    Temperature cpu_temperature;
    Temperature gpu_temperature;
    std::string sdk_version;

    bool operator==(const ZarvoData&) const = default;
};

}  // namespace zarvo
