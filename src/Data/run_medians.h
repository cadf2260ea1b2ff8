#pragma once
// The medians of the figures an incident's cause is decided on, over runs of
// consecutive samples. Each figure is read once into compact columns, which
// stay while the next run overlaps them (the baselines of neighbouring
// incidents share samples); a median of values that lie close together is
// counted rather than selected.

#include "Data/zarvo_data.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zarvo {

namespace cause_columns {

// The figures the rules read, one per column of the log.
enum Column : std::size_t {
    cpu_level_column,
    gpu_level_column,
    refresh_rate_column,
    frame_time_column,
    system_render_time_column,
    cpu_frame_time_column,
    cpu_utilization_column,
    gpu_utilization_column,
    used_memory_column,
    available_memory_column,
    whole_column_count,
    // Temperatures, in tenths of a degree: one-decimal values count as whole.
    cpu_temperature_column = whole_column_count,
    gpu_temperature_column,
    column_count,
};

inline constexpr std::array<Column, column_count> every_column = {
    cpu_level_column,          gpu_level_column,      refresh_rate_column,    frame_time_column,
    system_render_time_column, cpu_frame_time_column, cpu_utilization_column, gpu_utilization_column,
    used_memory_column,        available_memory_column, cpu_temperature_column, gpu_temperature_column};

// What a baseline is compared on: the levels and temperatures that show a
// throttled unit, and the memory that collapsed.
inline constexpr std::array<Column, 5> baseline_columns = {cpu_level_column, gpu_level_column,
                                                           available_memory_column, cpu_temperature_column,
                                                           gpu_temperature_column};

}  // namespace cause_columns

// The medians of a run of samples. Medians are nearest-rank (the lower of the
// two middle values), so always a value that occurred; a temperature median
// is over finite values only (in degrees), and missing when there is none.
struct RunFigures {
    bool empty = true;
    std::array<std::optional<double>, cause_columns::column_count> median{};

    double operator[](cause_columns::Column column) const { return median[column].value_or(0); }
};

// Takes the medians of runs of one session's samples, keeping the columns it
// has read for the next run.
class RunMedians {
public:
    // The medians of `wanted` over samples [first, first + length); the other
    // columns stay missing.
    RunFigures medians_of(std::span<const ZarvoData> samples, std::size_t first, std::size_t length,
                          std::span<const cause_columns::Column> wanted);

    // Samples [first, end) are to be read next: asked of memory a few lines
    // at a time while the medians of this run are taken.
    void read_ahead(std::span<const ZarvoData> samples, std::size_t first, std::size_t end);

private:
    // Makes the columns hold samples [first, end), reusing what they already
    // hold; earlier rows stay while there are few.
    void read(std::span<const ZarvoData> samples, std::size_t first, std::size_t end);
    // The median of a column's rows [from, from + count); nothing for a
    // temperature with no finite value.
    std::optional<std::int64_t> median(cause_columns::Column column, std::size_t from, std::size_t count);
    // The median of values that all lie within half the digits of the first,
    // and their spread; else nothing.
    std::optional<std::int64_t> counted_near_first(const std::int64_t* values, std::size_t count,
                                                   std::uint64_t& spread);
    // The value of `rank` (from 0) in order among `values`, which lie in [low, high].
    std::int64_t select(std::size_t rank, const std::int64_t* values, std::size_t count, std::int64_t low,
                        std::int64_t high);

    static constexpr std::size_t digits = 256;

    const ZarvoData* session_ = nullptr;
    std::size_t session_size_ = 0;
    std::size_t first_ = 0;  // the sample in row 0 of the columns
    std::size_t held_ = 0;   // the rows read
    const char* ahead_ = nullptr;  // the next line to ask for, up to ahead_end_
    const char* ahead_end_ = nullptr;
    std::array<std::vector<std::int64_t>, cause_columns::column_count> columns_;
    std::vector<std::int64_t> scratch_;
    std::array<bool, cause_columns::column_count> close_{};  // the last run of the column lay close together
    std::array<std::array<std::uint32_t, digits>, 4> tallies_{};  // all 0 between selections
};

}  // namespace zarvo
