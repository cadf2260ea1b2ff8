#include "Data/run_medians.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zarvo {

using namespace cause_columns;

namespace {

// A temperature that is not finite: left out of its median.
constexpr std::int64_t missing = std::numeric_limits<std::int64_t>::min();

// A temperature in tenths of a degree, whole for the one-decimal values of a log.
std::int64_t tenths(double value)
{
    if (!(std::abs(value) < 1e15))
        return missing;
    return static_cast<std::int64_t>(value * 10 + (value < 0 ? -0.5 : 0.5));
}

// Rows before the run that stay held, for a run that starts earlier.
constexpr std::size_t kept_rows = 4096;

}  // namespace

void RunMedians::read(std::span<const ZarvoData> samples, std::size_t first, std::size_t end)
{
    if (samples.data() != session_ || samples.size() != session_size_ || first < first_ || first > first_ + held_) {
        session_ = samples.data();
        session_size_ = samples.size();
        first_ = first;
        held_ = 0;
    } else if (held_ > kept_rows && first > first_) {
        const std::size_t drop = first - first_;
        for (auto& column : columns_)
            std::copy(column.begin() + static_cast<std::ptrdiff_t>(drop),
                      column.begin() + static_cast<std::ptrdiff_t>(held_), column.begin());
        held_ -= drop;
        first_ = first;
    }
    const std::size_t from = first_ + held_;
    if (end <= from)
        return;
    held_ = end - first_;
    std::array<std::int64_t*, column_count> out{};
    for (std::size_t column = 0; column < column_count; ++column) {
        // Grown, never shrunk: the rows past held_ are left as they are.
        if (columns_[column].size() < held_)
            columns_[column].resize(std::max(held_, 2 * columns_[column].size()));
        out[column] = columns_[column].data() + (from - first_);
    }
    for (std::size_t i = 0; i < end - from; ++i) {
        const ZarvoData& s = samples[from + i];
        out[cpu_level_column][i] = s.cpu_level;
        out[gpu_level_column][i] = s.gup_level;
        out[refresh_rate_column][i] = s.display_refresh_rate;
        out[frame_time_column][i] = s.frameTime;
        out[system_render_time_column][i] = s.system_render_time;
        out[cpu_frame_time_column][i] = s.cpu_renderer_time;
        out[cpu_utilization_column][i] = s.cpu_utilization;
        out[gpu_utilization_column][i] = s.gpu_utilization;
        out[used_memory_column][i] = s.used_memory;
        out[available_memory_column][i] = s.available_memory;
        out[cpu_temperature_column][i] = tenths(s.cpu_temperature.value);
        out[gpu_temperature_column][i] = tenths(s.gpu_temperature.value);
    }
}

void RunMedians::read_ahead(std::span<const ZarvoData> samples, std::size_t first, std::size_t end)
{
    end = std::min(end, samples.size());
    first = std::min(first, end);
    ahead_ = reinterpret_cast<const char*>(samples.data() + first);
    ahead_end_ = reinterpret_cast<const char*>(samples.data() + end);
}

std::optional<std::int64_t> RunMedians::median(Column column, std::size_t from, std::size_t count)
{
    for (int line = 0; line < 24 && ahead_ < ahead_end_; ++line, ahead_ += 64)
        __builtin_prefetch(ahead_);
    const std::int64_t* values = columns_[column].data() + from;
    if (count == 0)
        return std::nullopt;
    const bool temperature = column >= whole_column_count;
    // A column whose last run lay close together is tallied at once; one
    // that lay far apart (memory, often utilisation) goes to selection.
    if (close_[column] && !(temperature && values[0] == missing)) {
        std::uint64_t spread = 0;
        const std::optional<std::int64_t> near = counted_near_first(values, count, spread);
        close_[column] = near && spread < 4 * count;
        if (near)
            return near;
    }
    std::int64_t low = values[0];
    std::int64_t high = values[0];
    for (std::size_t i = 0; i < count; ++i) {
        low = std::min(low, values[i]);
        high = std::max(high, values[i]);
    }
    if (temperature && low == missing) {
        // The median of a temperature is over the finite ones.
        scratch_.resize(count);
        std::size_t kept = 0;
        low = high;
        for (std::size_t i = 0; i < count; ++i) {
            scratch_[kept] = values[i];
            kept += values[i] != missing ? 1 : 0;
            low = values[i] != missing ? std::min(low, values[i]) : low;
        }
        if (kept == 0)
            return std::nullopt;
        values = scratch_.data();
        count = kept;
    }
    const std::uint64_t spread = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    close_[column] = spread < digits / 2 && spread < 4 * count;
    return select((count - 1) / 2, values, count, low, high);  // nearest rank, counted from 0
}

std::optional<std::int64_t> RunMedians::counted_near_first(const std::int64_t* values, std::size_t count,
                                                           std::uint64_t& spread)
{
    // Tallied from half the digits below the first value, in one walk that
    // also finds the lowest and highest; unsigned differences near the ends
    // of the range would wrap round.
    constexpr auto edge = std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(digits);
    if (values[0] > edge || values[0] < -edge)
        return std::nullopt;
    const std::uint64_t base = static_cast<std::uint64_t>(values[0]) - digits / 2;
    std::uint64_t low = digits - 1;
    std::uint64_t high = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(values[i]) - base;
        low = std::min(low, digit);
        high = std::max(high, digit);
        ++tallies_[i % tallies_.size()][digit % digits];
    }
    const bool near = high < digits;
    std::size_t rank = (count - 1) / 2;  // nearest rank, counted from 0
    std::size_t at = near ? static_cast<std::size_t>(low) : digits;
    for (; at < digits; ++at) {
        const std::size_t here = tallies_[0][at] + tallies_[1][at] + tallies_[2][at] + tallies_[3][at];
        if (rank < here)
            break;
        rank -= here;
    }
    for (std::size_t i = 0; i < count; ++i)
        tallies_[i % tallies_.size()][(static_cast<std::uint64_t>(values[i]) - base) % digits] = 0;
    if (!near)
        return std::nullopt;
    spread = high - low;
    return static_cast<std::int64_t>(base + at);
}

// Each pass counts the values by their leading digits (base 256) above
// `low`, then keeps only the values that share the digit holding the rank:
// levels, utilisation and temperatures, a few hundred units apart at most,
// take one pass; memory in megabytes two.
std::int64_t RunMedians::select(std::size_t rank, const std::int64_t* values, std::size_t count, std::int64_t low,
                                std::int64_t high)
{
    const auto above = [](std::int64_t value, std::int64_t base) {
        return static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(base);
    };
    for (;;) {
        if (low == high)
            return low;
        const std::uint64_t spread = above(high, low);
        unsigned shift = 0;
        while ((spread >> shift) >= digits)
            shift += 8;
        if (count * 4 <= (spread >> shift)) {
            // Few values far apart: walking the tallies would take longer than selecting.
            if (values != scratch_.data())
                scratch_.assign(values, values + count);
            const auto at = scratch_.begin() + static_cast<std::ptrdiff_t>(rank);
            std::nth_element(scratch_.begin(), at, scratch_.begin() + static_cast<std::ptrdiff_t>(count));
            return *at;
        }
        const auto digit_of = [&](std::int64_t value) {
            return static_cast<std::size_t>(above(value, low) >> shift);
        };
        // Four tallies in turn, so that equal values in a row do not wait on each other.
        for (std::size_t i = 0; i < count; ++i)
            ++tallies_[i % tallies_.size()][digit_of(values[i])];
        std::size_t digit = 0;
        for (;; ++digit) {
            const std::size_t here = tallies_[0][digit] + tallies_[1][digit] + tallies_[2][digit] + tallies_[3][digit];
            if (rank < here)
                break;
            rank -= here;
        }
        // Back to nothing counted, touching only what was.
        for (std::size_t i = 0; i < count; ++i)
            tallies_[i % tallies_.size()][digit_of(values[i])] = 0;
        if (shift == 0)
            return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + digit);
        // The values with that digit, and their own lowest and highest.
        scratch_.resize(std::max(scratch_.size(), count));
        std::int64_t* kept = scratch_.data();
        std::size_t n = 0;
        std::int64_t kept_low = high;
        std::int64_t kept_high = low;
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t value = values[i];
            const bool same = (above(value, low) >> shift) == digit;
            kept[n] = value;
            n += same ? 1 : 0;
            kept_low = same ? std::min(kept_low, value) : kept_low;
            kept_high = same ? std::max(kept_high, value) : kept_high;
        }
        values = kept;
        count = n;
        low = kept_low;
        high = kept_high;
    }
}

RunFigures RunMedians::medians_of(std::span<const ZarvoData> samples, std::size_t first, std::size_t length,
                                  std::span<const Column> wanted)
{
    RunFigures f;
    f.empty = length == 0;
    if (f.empty)
        return f;
    read(samples, first, first + length);
    const std::size_t from = first - first_;
    for (const Column column : wanted) {
        const std::optional<std::int64_t> m = median(column, from, length);
        if (!m)
            continue;
        f.median[column] = static_cast<double>(*m);
        if (column >= whole_column_count)
            *f.median[column] /= 10;
    }
    return f;
}

}  // namespace zarvo
