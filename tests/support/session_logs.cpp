/*
 * Builds a calm synthetic session and renders samples as performance-log CSV text. Tests take
 * steady_samples, change some rows, and feed log_text's output to the code under test. log_text
 * writes the twelve whole fields, single_pass, four more whole fields, the two temperatures and
 * sdk_version. The header uses that same order.
 */
#include "support/session_logs.h"

#include <cstdio>

namespace zarvo::test {
namespace {

std::string one_decimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

ZarvoData steady_sample(int i)
{
    ZarvoData s;
    // Timestamps start at 1,700,000,000 seconds and rise by one per index, so sample 5 has
    // 1700000005.
    s.timeStamp = 1'700'000'000 + i;
    s.fps = 72;
    s.cpu_level = 3;
    s.gup_level = 3;
    s.eyebuffer_width = 1440;
    s.eyebuffer_height = 1584;
    s.display_refresh_rate = 72;
    s.invalid_frame = 0;
    s.frameTime = 14;
    s.system_render_time = 4;
    s.cpu_renderer_time = 9;
    s.foveation_level = 1;
    s.single_pass = "1";
    s.cpu_utilization = 40;
    s.gpu_utilization = 50;
    s.used_memory = 2000;
    s.available_memory = 3000;
    s.cpu_temperature = Temperature::real(40.0);
    s.gpu_temperature = Temperature::real(42.0);
    s.sdk_version = "1.2.0";
    return s;
}

std::vector<ZarvoData> steady_samples(int count)
{
    std::vector<ZarvoData> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back(steady_sample(i));
    return samples;
}

std::string log_text(const std::vector<ZarvoData>& samples)
{
    // The header says gpu_level, refresh_rate and frame_time where the fields are gup_level,
    // display_refresh_rate and frameTime; columns match by position alone.
    std::string text = "timeStamp,fps,cpu_level,gpu_level,eyebuffer_width,eyebuffer_height,refresh_rate,"
                       "invalid_frame,frame_time,system_render_time,cpu_renderer_time,foveation_level,"
                       "single_pass,cpu_utilization,gpu_utilization,used_memory,available_memory,"
                       "cpu_temperature,gpu_temperature,sdk_version\n";
    for (const ZarvoData& s : samples) {
        for (const std::int64_t whole : {s.timeStamp, s.fps, s.cpu_level, s.gup_level, s.eyebuffer_width,
                                         s.eyebuffer_height, s.display_refresh_rate, s.invalid_frame, s.frameTime,
                                         s.system_render_time, s.cpu_renderer_time, s.foveation_level})
            text += std::to_string(whole) + ',';
        // single_pass goes in as raw text, so an empty value leaves an empty cell.
        text += s.single_pass + ',';
        for (const std::int64_t whole : {s.cpu_utilization, s.gpu_utilization, s.used_memory, s.available_memory})
            text += std::to_string(whole) + ',';
        // "%.1f" rounds, so 40.0 gives "40.0" and 41.96 gives "42.0". Whether a temperature was
        // real or whole is not written.
        text += one_decimal(s.cpu_temperature.value) + ',' + one_decimal(s.gpu_temperature.value) + ',' +
                s.sdk_version + '\n';
    }
    return text;
}

}  // namespace zarvo::test
