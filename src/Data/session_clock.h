#pragma once
// The log's own clock: the unit its time stamps count in, read from the
// median step between samples, and each sample's time from the first on that
// clock, with the pauses where the app wrote nothing.

#include "Data/zarvo_data.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zarvo {

enum class ClockUnit { seconds, milliseconds, microseconds, nanoseconds };

// "seconds", "milliseconds", "microseconds", "nanoseconds".
std::string_view clock_unit_name(ClockUnit unit);
// "s", "ms", "us", "ns": the short form a machine reads.
std::string_view clock_unit_key(ClockUnit unit);
// Stamps per second: 1, 1e3, 1e6, 1e9.
double ticks_per_second(ClockUnit unit);

// A step more than this many median steps long is a pause: the app was not
// writing (another app had the headset, or it was paused), and the timeline
// and the report's charts leave a gap there.
inline constexpr double pause_steps = 5.0;

// What the stamps say of their clock. The median is taken over the steps that
// move forward; one sample a second is the norm, so the unit is the one that
// brings the median step nearest to a second (the bounds lie halfway between
// the units on a log scale: a median step of 1 to 31 stamps is seconds, to
// 31,622 milliseconds, to 31,622,776 microseconds, to 31,622,776,601
// nanoseconds). A median step past the last, or no forward step at all (one
// sample, a clock that stands or runs backwards), tells nothing: the stamps
// are taken as seconds as written.
struct ClockReading {
    ClockUnit unit = ClockUnit::seconds;
    // The median forward step in seconds; nothing when there is none.
    double median_step = 0;
    bool read() const { return median_step > 0; }
};
ClockReading read_clock(std::span<const ZarvoData> samples);
// read_clock's unit alone, found without sorting the steps.
ClockUnit clock_unit(std::span<const ZarvoData> samples);

// The same, a step at a time, for a pass that reads the samples anyway: the
// forward steps are counted per unit, and the lower median lies in the unit
// where the count passes its rank.
class ClockUnitCount {
public:
    void add_step(std::int64_t from, std::int64_t to);
    ClockUnit unit() const;

private:
    std::size_t counts_[5] = {};  // per unit, and past every unit
    std::size_t forward_ = 0;
};

// `stamp` in whole seconds since 1970 (rounded down), as local time wants it.
std::int64_t stamp_seconds(std::int64_t stamp, ClockUnit unit);

// Each sample's time, in seconds from the first sample, on the log's clock.
// A step forward counts as it is; one that runs back (a clock set back) as a
// median step, so that time never runs backwards on a chart. When the clock
// tells nothing the samples lie one a second apart.
struct SessionClock {
    ClockUnit unit = ClockUnit::seconds;
    // The median step in seconds, 1 when the clock tells nothing. Each sample
    // owns a step centred on it on the timeline.
    double step = 1;
    std::vector<double> seconds;      // one per sample, never falling
    std::vector<std::size_t> pauses;  // the samples that follow a pause, rising

    std::size_t size() const { return seconds.size(); }
    bool follows_pause(std::size_t sample) const;
    double past_the_end(std::size_t sample) const;
    // The time of a sample; past the last, a step a sample further. Inline:
    // a redraw asks it for every incident's span.
    double time_of(std::size_t sample) const
    {
        if (sample < seconds.size())
            return seconds[sample];
        return past_the_end(sample);
    }
};
SessionClock session_clock(std::span<const ZarvoData> samples);
// `count` samples one a second apart, with no pause.
SessionClock one_a_second(std::size_t count);

}  // namespace zarvo
