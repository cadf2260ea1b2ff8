/*
 * Turns parsed samples into one comma-joined line each, so tests compare whole logs as strings. It
 * also builds expected samples whose fields sit at their missing-column values.
 */
#include "support/samples.h"

#include <cstdint>
#include <cstdio>
#include <sstream>

namespace zarvo::test {
namespace {

std::string describe(const Temperature& temperature)
{
    char text[64];
    // %a writes the exact binary value in hexadecimal, and -0.0 keeps its sign. The real/whole
    // prefix separates a real 0.0 from a whole 0.
    std::snprintf(text, sizeof text, "%s %a", temperature.is_real ? "real" : "whole", temperature.value);
    return text;
}

}  // namespace

std::string describe(const ZarvoData& s)
{
    std::ostringstream out;
    // single_pass and sdk_version are bracketed so an empty string shows as "[]" instead of two
    // commas side by side.
    out << s.timeStamp << ',' << s.fps << ',' << s.cpu_level << ',' << s.gup_level << ',' << s.eyebuffer_width
        << ',' << s.eyebuffer_height << ',' << s.display_refresh_rate << ',' << s.invalid_frame << ','
        << s.frameTime << ',' << s.system_render_time << ',' << s.cpu_renderer_time << ',' << s.foveation_level
        << ",[" << s.single_pass << "]," << s.cpu_utilization << ',' << s.gpu_utilization << ','
        << s.used_memory << ',' << s.available_memory << ',' << describe(s.cpu_temperature) << ','
        << describe(s.gpu_temperature) << ",[" << s.sdk_version << ']';
    return out.str();
}

std::vector<std::string> describe(const std::vector<ZarvoData>& samples)
{
    std::vector<std::string> described;
    for (const auto& sample : samples)
        described.push_back(describe(sample));
    return described;
}

ZarvoData missing_columns()
{
    ZarvoData sample;
    // Starts from ZarvoData's defaults and sets only single_pass and both temperatures, which
    // become real 0.0.
    sample.single_pass = "";
    sample.cpu_temperature = Temperature::real(0.0);
    sample.gpu_temperature = Temperature::real(0.0);
    return sample;
}

ZarvoData counting(int count)
{
    ZarvoData sample = missing_columns();
    // The twelve whole-number fields in log column order. counting(3) sets timeStamp 1, fps 2 and
    // cpu_level 3. Counts above 12 stop at 12; zero or less changes nothing.
    std::int64_t* const whole[] = {
        &sample.timeStamp,          &sample.fps,           &sample.cpu_level,         &sample.gup_level,
        &sample.eyebuffer_width,    &sample.eyebuffer_height, &sample.display_refresh_rate,
        &sample.invalid_frame,      &sample.frameTime,     &sample.system_render_time, &sample.cpu_renderer_time,
        &sample.foveation_level,
    };
    for (int i = 0; i < count && i < 12; ++i)
        *whole[i] = i + 1;
    return sample;
}

}  // namespace zarvo::test
