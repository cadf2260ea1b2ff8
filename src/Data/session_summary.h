#pragma once
// How a session went: statistics over every sample of an app's log, one value
// per summary row. Plain values with no pointer into the samples, so a worker
// can compute a summary and hand it to the UI thread whole.

#include "Data/session_clock.h"
#include "Data/zarvo_data.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace zarvo {

// The rows of a summary, in the order it shows them.
enum class SummaryRow {
    samples,                   // number of samples
    duration,                  // last minus first timeStamp, in seconds of the log's clock
    fps_average,
    fps_minimum,
    fps_one_percent_low,       // average of the lowest max(1, n / 100) FPS values
    frame_time_median,         // frameTime, nearest-rank percentiles
    frame_time_p95,
    frame_time_p99,
    invalid_frames_total,
    invalid_frames_share,      // percent of samples with at least one invalid frame
    cpu_utilization_average,
    cpu_utilization_maximum,
    gpu_utilization_average,
    gpu_utilization_maximum,
    cpu_temperature_maximum,   // finite temperatures only
    gpu_temperature_maximum,
    used_memory_maximum,
    available_memory_minimum,
    headroom_median,           // share of the frame budget a frame left (session_warmth)
    headroom_p5,               // its 5th percentile: the tight moments
    warm_fps_drop,             // median FPS of the first stretch against the last, in percent
    cpu_temperature_start,     // median of the first stretch
    cpu_temperature_end,       // median of the last stretch
    gpu_temperature_start,
    gpu_temperature_end,
    display_refresh_rate,      // the most frequent value; a tie goes to the higher rate
};

inline constexpr std::size_t summary_row_count = 26;

inline constexpr std::array<SummaryRow, summary_row_count> summary_rows = {
    SummaryRow::samples,
    SummaryRow::duration,
    SummaryRow::fps_average,
    SummaryRow::fps_minimum,
    SummaryRow::fps_one_percent_low,
    SummaryRow::frame_time_median,
    SummaryRow::frame_time_p95,
    SummaryRow::frame_time_p99,
    SummaryRow::invalid_frames_total,
    SummaryRow::invalid_frames_share,
    SummaryRow::cpu_utilization_average,
    SummaryRow::cpu_utilization_maximum,
    SummaryRow::gpu_utilization_average,
    SummaryRow::gpu_utilization_maximum,
    SummaryRow::cpu_temperature_maximum,
    SummaryRow::gpu_temperature_maximum,
    SummaryRow::used_memory_maximum,
    SummaryRow::available_memory_minimum,
    SummaryRow::headroom_median,
    SummaryRow::headroom_p5,
    SummaryRow::warm_fps_drop,
    SummaryRow::cpu_temperature_start,
    SummaryRow::cpu_temperature_end,
    SummaryRow::gpu_temperature_start,
    SummaryRow::gpu_temperature_end,
    SummaryRow::display_refresh_rate,
};

// Which way a row's value is better when two sessions are compared.
enum class Better { higher, lower, neither };

struct SummaryRowInfo {
    std::string_view caption;  // in English; also the key of its translation
    int decimals = 0;          // the value is shown with this many decimals
    Better better = Better::neither;
    bool relative_change = false;  // a change in percent of the reference means something
};

const SummaryRowInfo& summary_row_info(SummaryRow row);

// The value as the summary shows it: rounded to the row's decimals, half away
// from zero, never negative zero. Comparisons are made on these values so that
// a change always agrees with the two numbers shown beside it.
double shown_value(SummaryRow row, double value);

// One value per row; a row without a value (no samples, or no finite
// temperature) is empty. With no samples only `samples` has a value, 0.
struct SessionSummary {
    std::array<std::optional<double>, summary_row_count> values{};
    // The unit the log's time stamps were read in.
    ClockUnit clock_unit = ClockUnit::seconds;

    const std::optional<double>& operator[](SummaryRow row) const&
    {
        return values[static_cast<std::size_t>(row)];
    }
    std::optional<double>& operator[](SummaryRow row) & { return values[static_cast<std::size_t>(row)]; }
    // A copy from a temporary summary, so that no reference outlives it.
    std::optional<double> operator[](SummaryRow row) && { return values[static_cast<std::size_t>(row)]; }
    bool operator==(const SessionSummary&) const = default;
};

// Percentiles are nearest-rank: the p-th percentile of n values is the value
// of rank ceil(p × n / 100) in rising order, so always one of the values (the
// median of two values is the lower one). Averages are taken in double. Every
// value is finite. The stamps count in `unit` when one is given (a part of a
// session counts in the session's unit), else in the unit read_clock reads.
SessionSummary summarize_session(std::span<const ZarvoData> samples, std::optional<ClockUnit> unit = std::nullopt);

}  // namespace zarvo
