/*
 * Works out which unit a log's integer time stamps count in and turns them into seconds from the
 * first sample. read_clock takes the lower median of the forward steps and picks the first band
 * whose bound that median stays under. ClockUnitCount reaches the same unit by counting steps per
 * band, so clock_unit needs no sort. session_clock builds on read_clock: it re-anchors where the
 * stamps run back and records long gaps as pauses, and SessionClock then gives each sample's time,
 * extrapolating by one median step past the last.
 */
#include "Data/session_clock.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zarvo {
namespace {

struct UnitBand {
    ClockUnit unit;
    double ticks;
    double widest_step;  // in stamps: the geometric middle to the next unit
};

// sqrt(1000) stamps lies halfway between two neighbouring units.
constexpr std::array<UnitBand, 4> bands = {{
    {ClockUnit::seconds, 1.0, 31.622776601683793},
    {ClockUnit::milliseconds, 1e3, 31'622.776601683792},
    {ClockUnit::microseconds, 1e6, 31'622'776.601683792},
    {ClockUnit::nanoseconds, 1e9, 31'622'776'601.683792},
}};

// b - a in stamps, exact while both have the same sign (no overflow then).
double step_between(std::int64_t a, std::int64_t b)
{
    // With equal signs the integer difference cannot overflow and stays exact; across zero each
    // side goes to double first, since b - a could exceed int64.
    if ((a < 0) == (b < 0))
        return static_cast<double>(b - a);
    return static_cast<double>(b) - static_cast<double>(a);
}

// The lower median of the forward steps, in stamps; 0 with none.
double median_forward_step(std::span<const ZarvoData> samples)
{
    std::vector<double> steps;
    steps.reserve(samples.size());
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double step = step_between(samples[i - 1].timeStamp, samples[i].timeStamp);
        if (step > 0)
            steps.push_back(step);
    }
    if (steps.empty())
        return 0;
    // Index (n - 1) / 2 is the lower median: of four steps, the second smallest. nth_element puts
    // it in place without a full sort.
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>((steps.size() - 1) / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle;
}

}  // namespace

std::string_view clock_unit_name(ClockUnit unit)
{
    switch (unit) {
    case ClockUnit::seconds:
        return "seconds";
    case ClockUnit::milliseconds:
        return "milliseconds";
    case ClockUnit::microseconds:
        return "microseconds";
    case ClockUnit::nanoseconds:
        return "nanoseconds";
    }
    return "seconds";
}

std::string_view clock_unit_key(ClockUnit unit)
{
    switch (unit) {
    case ClockUnit::seconds:
        return "s";
    case ClockUnit::milliseconds:
        return "ms";
    case ClockUnit::microseconds:
        return "us";
    case ClockUnit::nanoseconds:
        return "ns";
    }
    return "s";
}

double ticks_per_second(ClockUnit unit)
{
    for (const UnitBand& band : bands) {
        if (band.unit == unit)
            return band.ticks;
    }
    return 1.0;
}

ClockReading read_clock(std::span<const ZarvoData> samples)
{
    const double median = median_forward_step(samples);
    for (const UnitBand& band : bands) {
        // A median of 1000 stamps fails the seconds bound (31.6) and passes the milliseconds one,
        // giving milliseconds with a step of 1 second. A median at or past every bound falls
        // through to the default reading, whose step of 0 makes read() false.
        if (median > 0 && median < band.widest_step)
            return {band.unit, median / band.ticks};
    }
    return {};
}

void ClockUnitCount::add_step(std::int64_t from, std::int64_t to)
{
    const double step = step_between(from, to);
    if (!(step > 0))
        return;
    std::size_t band = 0;
    while (band < bands.size() && !(step < bands[band].widest_step))
        ++band;
    ++counts_[band];
    ++forward_;
}

ClockUnit ClockUnitCount::unit() const
{
    if (forward_ == 0)
        return ClockUnit::seconds;
    // The lower median's rank, as in median_forward_step; the first band whose running count
    // passes it holds that median. A median in the slot past every unit ends the loop and gives
    // seconds, as read_clock does.
    const std::size_t rank = (forward_ - 1) / 2;
    std::size_t below = 0;
    for (std::size_t band = 0; band < bands.size(); ++band) {
        below += counts_[band];
        if (rank < below)
            return bands[band].unit;
    }
    return ClockUnit::seconds;
}

ClockUnit clock_unit(std::span<const ZarvoData> samples)
{
    ClockUnitCount count;
    for (std::size_t i = 1; i < samples.size(); ++i)
        count.add_step(samples[i - 1].timeStamp, samples[i].timeStamp);
    return count.unit();
}

std::int64_t stamp_seconds(std::int64_t stamp, ClockUnit unit)
{
    const auto ticks = static_cast<std::int64_t>(ticks_per_second(unit));
    // For -1500 in milliseconds, division truncates to -1 and the remainder -500 is negative, so
    // the result is -2.
    const std::int64_t whole = stamp / ticks;
    // Rounded down, also before 1970.
    return stamp % ticks < 0 ? whole - 1 : whole;
}

bool SessionClock::follows_pause(std::size_t sample) const
{
    return std::binary_search(pauses.begin(), pauses.end(), sample);
}

double SessionClock::past_the_end(std::size_t sample) const
{
    // Meant for a sample at or past size(): with times ending at 2.0, three of them and step 1,
    // sample 3 gives 3.0; with none, sample 0 gives -step + step = 0.
    const double last = seconds.empty() ? -step : seconds.back();
    return last + static_cast<double>(sample + 1 - seconds.size()) * step;
}

SessionClock one_a_second(std::size_t count)
{
    SessionClock clock;
    clock.seconds.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        clock.seconds[i] = static_cast<double>(i);
    return clock;
}

SessionClock session_clock(std::span<const ZarvoData> samples)
{
    const ClockReading reading = read_clock(samples);
    if (!reading.read())
        return one_a_second(samples.size());

    SessionClock clock;
    clock.unit = reading.unit;
    clock.step = reading.median_step;
    clock.seconds.reserve(samples.size());
    const double ticks = ticks_per_second(reading.unit);
    const double pause = pause_steps * reading.median_step;
    // Times count from the last sample where the clock was set back, so that
    // each is one subtraction from a stamp rather than a sum of many steps.
    std::int64_t anchor_stamp = samples.empty() ? 0 : samples.front().timeStamp;
    double anchor_seconds = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i > 0) {
            const double step = step_between(samples[i - 1].timeStamp, samples[i].timeStamp) / ticks;
            // In milliseconds, stamps 0, 1000, 2000, 500, 1500 give times 0, 1, 2, then 3 for the
            // fourth, which runs back and re-anchors at 500 with 2 + 1, then 4. A sample after a
            // pause, a gap over five median steps, keeps its full gap as time; only its index goes
            // to pauses.
            if (step < 0) {
                anchor_stamp = samples[i].timeStamp;
                anchor_seconds = clock.seconds.back() + reading.median_step;
            } else if (step > pause) {
                clock.pauses.push_back(i);
            }
        }
        clock.seconds.push_back(anchor_seconds + step_between(anchor_stamp, samples[i].timeStamp) / ticks);
    }
    return clock;
}

}  // namespace zarvo
