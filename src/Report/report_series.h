#pragma once
// The numbers behind a report's charts: one row per sample of the session
// and its reference, each at its time on its log's own clock, the two aligned
// at their first samples. A long session is reduced to the lowest and the
// highest value of each series per bucket of samples, so that a page stays
// light however long the log.

#include "Data/session_clock.h"
#include "Data/zarvo_data.h"

#include <array>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// Up to this many samples (the longer of session and reference) every one is
// kept; past it they are reduced to report_bucket_count buckets.
inline constexpr std::size_t report_whole_sample_limit = 100'000;
inline constexpr std::size_t report_bucket_count = 50'000;

enum class ChartColumn {
    fps,
    refresh_rate,
    frame_time,
    cpu_temperature,
    gpu_temperature,
    reference_fps,
    reference_frame_time,
};
inline constexpr std::size_t chart_column_count = 7;

// The name of the column in the page's data.
std::string_view chart_column_name(ChartColumn column);

// The low-FPS limit and the frame budget at one refresh rate, by the
// incidents' rules (Data/session_incidents.h); the page draws these.
struct RefreshLimits {
    double refresh_rate = 0;
    double fps_limit = 0;
    double frame_budget = 0;  // NaN without a refresh rate above 0
    bool operator==(const RefreshLimits&) const = default;
};

// Which log a row of the charts belongs to: its columns have a value there
// (or NaN for none, a gap in the line); the other log's have NaN, and its
// lines run on past the row.
enum ChartRowOwner : std::uint8_t { session_row = 1, reference_row = 2 };

struct ChartData {
    // The x value of each row: its time in seconds from its log's first
    // sample, rising. Each sample has a row; a pause of its log's clock has
    // one with no value of that log halfway through it, so the line breaks.
    // Rows of the session and the reference at the same time are one.
    std::vector<double> x;
    // Per row, the logs it belongs to (ChartRowOwner bits).
    std::vector<std::uint8_t> owners;
    // One value per row in each column; NaN where a series has none (another
    // log's row, a pause, a temperature that is not a number). The
    // reference's columns are empty without a reference.
    std::array<std::vector<double>, chart_column_count> columns;
    // Samples per bucket; 1 when every sample is kept. A bucket gives two
    // rows, at its first and its last sample: each series' lowest and
    // highest value there, in the order they came. A bucket ends at a pause.
    std::size_t bucket = 1;
    // One entry per refresh rate the rows hold, in rising order: a page
    // looks the limits up rather than carrying them in every row.
    std::vector<RefreshLimits> limits;

    bool reduced() const { return bucket > 1; }
    const std::vector<double>& operator[](ChartColumn column) const
    {
        return columns[static_cast<std::size_t>(column)];
    }
};

// A log's samples and their clock (session_clock of them). The limits are
// those at `fps_share`.
struct ChartLog {
    std::span<const ZarvoData> samples;
    const SessionClock* clock = nullptr;
};
ChartData chart_data(const ChartLog& session, const std::optional<ChartLog>& reference, double fps_share);
// The same, reading each log's clock.
ChartData chart_data(std::span<const ZarvoData> session, std::optional<std::span<const ZarvoData>> reference,
                     double fps_share);

// Appends `values` as a JSON array: whole numbers without a point, others in
// their shortest form that reads back the same, NaN and infinities as null.
// The same in every locale.
void append_json_numbers(std::string& out, const std::vector<double>& values);
void append_json_number(std::string& out, double value);

}  // namespace zarvo
