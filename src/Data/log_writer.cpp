/*
 * Turns samples into performance log text that the reader reads back as the same samples, and
 * hands it to write_file_whole. log_text writes a header of the column names, then one CSV row per
 * sample: twelve whole numbers, single_pass, four more whole numbers, the two temperatures and
 * sdk_version, twenty cells in all.
 */
#include "Data/log_writer.h"

#include "Data/whole_file.h"

#include "Data/errors.h"
#include "Data/log_parser.h"
#include "Data/utf8.h"

#include <charconv>
#include <cmath>

namespace zarvo {

namespace {

void put_whole(std::string& out, std::int64_t value)
{
    // 24 bytes hold the longest int64 text, "-9223372036854775808" at 20 characters, so to_chars
    // cannot run out of room here.
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The shortest text that reads back as the same double, with a point so that
// it stays a real number; nan and inf as the format writes them.
void put_real(std::string& out, double value)
{
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    char text[40];
    // With no format given, to_chars writes the shortest text that reads back as the same double.
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    const std::string_view written(text, static_cast<std::size_t>(end - text));
    out += written;
    // 42.0 is written as "42", which would read back as a whole number, so ".0" makes it "42.0";
    // "1e+20" already has an exponent and is left as it is.
    if (written.find_first_of(".eE") == std::string_view::npos)
        out += ".0";
}

void put_text(std::string& out, const std::string& value)
{
    // A cell holding a comma, a quote or a line break is quoted, with each quote doubled: a"b
    // becomes "a""b".
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        out += value;
        return;
    }
    out += '"';
    for (const char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

std::string log_text(std::span<const ZarvoData> samples)
{
    std::string out;
    out.reserve(96 + samples.size() * 96);
    for (std::size_t column = 0; column < log_column_names.size(); ++column) {
        // No comma comes before the first name.
        out += column == 0 ? "" : ",";
        out += log_column_names[column];
    }
    out += '\n';
    for (const ZarvoData& s : samples) {
        // These cells follow the column order that the reader reads by position, so a change here
        // must match log_column_names.
        for (const std::int64_t whole : {s.timeStamp, s.fps, s.cpu_level, s.gup_level, s.eyebuffer_width,
                                         s.eyebuffer_height, s.display_refresh_rate, s.invalid_frame, s.frameTime,
                                         s.system_render_time, s.cpu_renderer_time, s.foveation_level}) {
            // Each whole number ends with a comma, so single_pass follows the twelfth with no
            // comma of its own.
            put_whole(out, whole);
            out += ',';
        }
        put_text(out, s.single_pass);
        for (const std::int64_t whole : {s.cpu_utilization, s.gpu_utilization, s.used_memory, s.available_memory}) {
            // Here the comma comes before each value, closing the previous cell.
            out += ',';
            put_whole(out, whole);
        }
        out += ',';
        put_real(out, s.cpu_temperature.value);
        out += ',';
        put_real(out, s.gpu_temperature.value);
        out += ',';
        put_text(out, s.sdk_version);
        out += '\n';
    }
    return out;
}

void write_log_file(const std::filesystem::path& file, std::span<const ZarvoData> samples)
{
    write_file_whole(file, log_text(samples));
}

}  // namespace zarvo
