/*
 * Builds the report's chart columns from a session and an optional reference. The sources table
 * says which log and which field feed each column. log_rows turns one log into rows, one per
 * sample or a low and high pair per bucket, with gap rows at pauses. chart_data merges the two
 * logs' rows in time order, records which log owns each row, and derives per-refresh-rate limits.
 * The JSON writers at the end print numbers, writing NaN and infinities as null.
 */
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

// The order here sets the order of fields within each log's list; columns are still written by
// each source's column value.
constexpr std::array<Source, chart_column_count> sources = {{
    {ChartColumn::fps, false, fps_of},
    {ChartColumn::refresh_rate, false, refresh_of},
    {ChartColumn::frame_time, false, frame_time_of},
    {ChartColumn::cpu_temperature, false, cpu_temperature_of},
    {ChartColumn::gpu_temperature, false, gpu_temperature_of},
    {ChartColumn::reference_fps, true, fps_of},
    {ChartColumn::reference_frame_time, true, frame_time_of},
}};

// Indexed by the ChartColumn value in chart_column_name, so the entries must follow the enum's
// order.
constexpr std::array<std::string_view, chart_column_count> names = {
    "fps", "refresh_rate", "frame_time", "cpu_temperature", "gpu_temperature", "reference_fps",
    "reference_frame_time"};

// One log's rows before they meet the other log's.
struct LogRows {
    std::vector<double> x;
    std::vector<std::vector<double>> values;  // per source of the log, per row
};

// The samples' rows: one per sample, or two per bucket (its lowest and its
// highest value, the earlier of the two first); a bucket ends at `bucket`
// samples or a pause, and a pause adds a row of NaN halfway through it. NaN
// values count for neither end; a bucket with none gives NaN.
LogRows log_rows(const ChartLog& log, std::span<const Source* const> fields, std::size_t bucket)
{
    const std::span<const ZarvoData> samples = log.samples;
    const SessionClock& clock = *log.clock;
    LogRows rows;
    rows.values.resize(fields.size());
    // Two rows per bucket plus one spare bucket; the pauses' gap rows are added to the reserve
    // below.
    const std::size_t expected = bucket > 1 ? 2 * (samples.size() / bucket + 1) : samples.size();
    rows.x.reserve(expected + clock.pauses.size());
    for (auto& column : rows.values)
        column.reserve(rows.x.capacity());
    const auto add_row = [&](double x) {
        rows.x.push_back(x);
        for (auto& column : rows.values)
            column.push_back(NAN);
    };
    auto next_pause = clock.pauses.begin();
    std::size_t first = 0;
    while (first < samples.size()) {
        while (next_pause != clock.pauses.end() && *next_pause <= first)
            ++next_pause;
        // A bucket stops early at the next pause: with bucket 100 and a pause at sample 150,
        // buckets cover 0–99, 100–149 and 150–249. When follows_pause(150) holds, a NaN row at the
        // midpoint of the seconds of samples 149 and 150 comes first, breaking the chart's line.
        std::size_t end = std::min(first + bucket, samples.size());
        if (next_pause != clock.pauses.end() && *next_pause < end)
            end = *next_pause;
        if (first > 0 && clock.follows_pause(first))
            add_row((clock.seconds[first - 1] + clock.seconds[first]) / 2);
        if (bucket == 1) {
            add_row(clock.seconds[first]);
            for (std::size_t f = 0; f < fields.size(); ++f)
                rows.values[f].back() = fields[f]->field(samples[first]);
        } else {
            add_row(clock.seconds[first]);
            // The pair sits at the bucket's first and last sample times; a one-sample bucket gives
            // two rows at the same x.
            add_row(clock.seconds[end - 1]);
            for (std::size_t f = 0; f < fields.size(); ++f) {
                std::size_t low_at = end, high_at = end;
                double low = NAN, high = NAN;
                for (std::size_t i = first; i < end; ++i) {
                    const double value = fields[f]->field(samples[i]);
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
                // Keeps the extremes in the order they occurred: values 5, 9, 2 give high 9 at
                // index 1 before low 2 at index 2, so the rows read 9 then 2. An all-NaN bucket
                // leaves both at end and both rows NaN.
                const bool low_first = low_at <= high_at;
                auto& column = rows.values[f];
                column[column.size() - 2] = low_first ? low : high;
                column[column.size() - 1] = low_first ? high : low;
            }
        }
        first = end;
    }
    return rows;
}

}  // namespace

std::string_view chart_column_name(ChartColumn column)
{
    return names[static_cast<std::size_t>(column)];
}

ChartData chart_data(const ChartLog& session, const std::optional<ChartLog>& reference, double fps_share)
{
    ChartData data;
    const std::size_t length = std::max(session.samples.size(), reference ? reference->samples.size() : 0);
    // Long logs are bucketed by ceiling division, sized so the longer log makes
    // report_bucket_count buckets before pauses split any; both logs share the bucket size.
    if (length > report_whole_sample_limit)
        data.bucket = (length + report_bucket_count - 1) / report_bucket_count;

    std::vector<const Source*> session_fields;
    std::vector<const Source*> reference_fields;
    for (const Source& source : sources)
        (source.from_reference ? reference_fields : session_fields).push_back(&source);
    const LogRows own = log_rows(session, session_fields, data.bucket);
    const LogRows other = reference ? log_rows(*reference, reference_fields, data.bucket) : LogRows{};

    // The two logs' rows in time order; rows at the same time become one.
    const std::size_t most = own.x.size() + other.x.size();
    data.x.reserve(most);
    data.owners.reserve(most);
    for (const Source& source : sources) {
        if (!source.from_reference || reference)
            data.columns[static_cast<std::size_t>(source.column)].reserve(most);
    }
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < own.x.size() || b < other.x.size()) {
        // Equal times take from both logs at once: own x 0, 1, 2 and reference x 1, 3 merge to 0
        // (session), 1 (both), 2 (session), 3 (reference).
        const bool from_own = a < own.x.size() && (b >= other.x.size() || own.x[a] <= other.x[b]);
        const bool from_other = b < other.x.size() && (a >= own.x.size() || other.x[b] <= own.x[a]);
        data.x.push_back(from_own ? own.x[a] : other.x[b]);
        data.owners.push_back(static_cast<std::uint8_t>((from_own ? session_row : 0) | (from_other ? reference_row : 0)));
        for (std::size_t f = 0; f < session_fields.size(); ++f)
            data.columns[static_cast<std::size_t>(session_fields[f]->column)].push_back(from_own ? own.values[f][a] : NAN);
        // Without a reference, the reference columns are left empty rather than filled with NaN.
        if (reference) {
            for (std::size_t f = 0; f < reference_fields.size(); ++f)
                data.columns[static_cast<std::size_t>(reference_fields[f]->column)].push_back(
                    from_other ? other.values[f][b] : NAN);
        }
        a += from_own ? 1 : 0;
        b += from_other ? 1 : 0;
    }
    std::vector<double> rates;
    for (const double rate : data[ChartColumn::refresh_rate])
        if (!std::isnan(rate))
            rates.push_back(rate);
    // Distinct refresh rates in ascending order, each giving one limits entry; when frame_budget
    // has no value, NaN is stored.
    std::sort(rates.begin(), rates.end());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    data.limits.reserve(rates.size());
    for (const double rate : rates)
        data.limits.push_back({rate, low_fps_limit(fps_share, rate), frame_budget(rate).value_or(NAN)});
    return data;
}

ChartData chart_data(std::span<const ZarvoData> session, std::optional<std::span<const ZarvoData>> reference,
                     double fps_share)
{
    // The clocks are locals of this call, and ChartLog holds only pointers to them.
    const SessionClock own = session_clock(session);
    std::optional<SessionClock> other;
    if (reference)
        other = session_clock(*reference);
    return chart_data(ChartLog{session, &own},
                      reference ? std::optional<ChartLog>(ChartLog{*reference, &*other}) : std::nullopt, fps_share);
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
    // Whole values below 1e15 go through long long, which holds them exactly and writes them
    // without exponent: 1e14 prints as 100000000000000, and -0.0 as 0.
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
    // Grows once by a worst case of widest characters per number, writes in place, then trims to
    // the written end; an empty vector gives [].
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
