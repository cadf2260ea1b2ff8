#pragma once
// The numbers behind a report's charts: one row per sample of the session
// and its reference, aligned at their first samples. A long session is
// reduced to the lowest and the highest value of each series per bucket of
// samples, so that a page stays light however long the log.

#include "Data/zarvo_data.h"

#include <array>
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

struct ChartData {
    // The x value of each row: the index of a sample, which is also its
    // second from the first sample.
    std::vector<double> x;
    // One value per row in each column; NaN where a series has none (past
    // its end, a temperature that is not a number). The reference's columns
    // are empty without a reference.
    std::array<std::vector<double>, chart_column_count> columns;
    // Samples per bucket; 1 when every sample is kept. A bucket gives two
    // rows, at its first and its last sample: each series' lowest and
    // highest value there, in the order they came.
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

// The limits are those at `fps_share`.
ChartData chart_data(std::span<const ZarvoData> session, std::optional<std::span<const ZarvoData>> reference,
                     double fps_share);

// Appends `values` as a JSON array: whole numbers without a point, others in
// their shortest form that reads back the same, NaN and infinities as null.
// The same in every locale.
void append_json_numbers(std::string& out, const std::vector<double>& values);
void append_json_number(std::string& out, double value);

}  // namespace zarvo
