#include "Report/report_series.h"

#include "Data/session_incidents.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zarvo {
namespace {

// A sample's value in one column, read from the session or the reference.
using Field = double (*)(const ZarvoData&);

double fps_of(const ZarvoData& s) { return static_cast<double>(s.fps); }
double refresh_of(const ZarvoData& s) { return static_cast<double>(s.display_refresh_rate); }
double frame_time_of(const ZarvoData& s) { return static_cast<double>(s.frameTime); }
double cpu_temperature_of(const ZarvoData& s) { return s.cpu_temperature.value; }
double gpu_temperature_of(const ZarvoData& s) { return s.gpu_temperature.value; }

struct Source {
    ChartColumn column;
    bool from_reference;
    Field field;
};

constexpr std::array<Source, chart_column_count> sources = {{
    {ChartColumn::fps, false, fps_of},
    {ChartColumn::refresh_rate, false, refresh_of},
    {ChartColumn::frame_time, false, frame_time_of},
    {ChartColumn::cpu_temperature, false, cpu_temperature_of},
    {ChartColumn::gpu_temperature, false, gpu_temperature_of},
    {ChartColumn::reference_fps, true, fps_of},
    {ChartColumn::reference_frame_time, true, frame_time_of},
}};

constexpr std::array<std::string_view, chart_column_count> names = {
    "fps", "refresh_rate", "frame_time", "cpu_temperature", "gpu_temperature", "reference_fps",
    "reference_frame_time"};

// Every sample of `samples` as one row each, NaN past its end.
void keep_whole(std::span<const ZarvoData> samples, Field field, std::size_t rows, std::vector<double>& out)
{
    out.assign(rows, NAN);
    for (std::size_t i = 0; i < samples.size(); ++i)
        out[i] = field(samples[i]);
}

// Two rows per bucket: the bucket's lowest and highest value, the earlier of
// the two first. NaN values count for neither; a bucket with none gives NaN.
void reduce(std::span<const ZarvoData> samples, Field field, std::size_t bucket, std::size_t buckets,
            std::vector<double>& out)
{
    out.assign(2 * buckets, NAN);
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::size_t first = b * bucket;
        if (first >= samples.size())
            break;
        const std::size_t end = std::min(first + bucket, samples.size());
        std::size_t low_at = end, high_at = end;
        double low = NAN, high = NAN;
        for (std::size_t i = first; i < end; ++i) {
            const double value = field(samples[i]);
            if (std::isnan(value))
                continue;
            if (low_at == end || value < low) {
                low = value;
                low_at = i;
            }
            if (high_at == end || value > high) {
                high = value;
                high_at = i;
            }
        }
        const bool low_first = low_at <= high_at;
        out[2 * b] = low_first ? low : high;
        out[2 * b + 1] = low_first ? high : low;
    }
}

}  // namespace

std::string_view chart_column_name(ChartColumn column)
{
    return names[static_cast<std::size_t>(column)];
}

ChartData chart_data(std::span<const ZarvoData> session, std::optional<std::span<const ZarvoData>> reference,
                     double fps_share)
{
    ChartData data;
    const std::size_t length = std::max(session.size(), reference ? reference->size() : 0);
    std::size_t buckets = length;
    if (length > report_whole_sample_limit) {
        data.bucket = (length + report_bucket_count - 1) / report_bucket_count;
        buckets = (length + data.bucket - 1) / data.bucket;
        data.x.reserve(2 * buckets);
        for (std::size_t b = 0; b < buckets; ++b) {
            const std::size_t first = b * data.bucket;
            data.x.push_back(static_cast<double>(first));
            data.x.push_back(static_cast<double>(std::min(first + data.bucket, length) - 1));
        }
    } else {
        data.x.resize(length);
        for (std::size_t i = 0; i < length; ++i)
            data.x[i] = static_cast<double>(i);
    }
    for (const Source& source : sources) {
        if (source.from_reference && !reference)
            continue;
        const std::span<const ZarvoData> samples = source.from_reference ? *reference : session;
        auto& out = data.columns[static_cast<std::size_t>(source.column)];
        if (data.reduced())
            reduce(samples, source.field, data.bucket, buckets, out);
        else
            keep_whole(samples, source.field, length, out);
    }
    std::vector<double> rates;
    for (const double rate : data[ChartColumn::refresh_rate])
        if (!std::isnan(rate))
            rates.push_back(rate);
    std::sort(rates.begin(), rates.end());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    data.limits.reserve(rates.size());
    for (const double rate : rates)
        data.limits.push_back({rate, low_fps_limit(fps_share, rate), frame_budget(rate).value_or(NAN)});
    return data;
}

namespace {

// Room for the longest shortest form of a double.
constexpr std::size_t widest = 32;

// Writes `value` at `at`, which has room for `widest` characters.
char* put_number(char* at, double value)
{
    char* const end = at + widest;
    if (!std::isfinite(value)) {
        for (char c : std::string_view("null"))
            *at++ = c;
        return at;
    }
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return std::to_chars(at, end, static_cast<long long>(value)).ptr;
    return std::to_chars(at, end, value).ptr;
}

}  // namespace

void append_json_number(std::string& out, double value)
{
    char text[widest];
    out.append(text, put_number(text, value));
}

void append_json_numbers(std::string& out, const std::vector<double>& values)
{
    const std::size_t start = out.size();
    out.resize(start + 2 + values.size() * widest);
    char* at = out.data() + start;
    *at++ = '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            *at++ = ',';
        at = put_number(at, values[i]);
    }
    *at++ = ']';
    out.resize(static_cast<std::size_t>(at - out.data()));
}

}  // namespace zarvo
