// The log's own clock: the unit read from the median step, each sample's time
// from the first, and the pauses where the app wrote nothing.

#include "Data/session_clock.h"
#include "Data/session_summary.h"
#include "support/named_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

std::vector<ZarvoData> stamped(const std::vector<std::int64_t>& stamps)
{
    std::vector<ZarvoData> samples(stamps.size());
    for (std::size_t i = 0; i < stamps.size(); ++i)
        samples[i].timeStamp = stamps[i];
    return samples;
}

// `count` stamps from `start`, `step` apart.
std::vector<std::int64_t> steady(std::int64_t start, std::int64_t step, int count)
{
    std::vector<std::int64_t> stamps;
    for (int i = 0; i < count; ++i)
        stamps.push_back(start + step * i);
    return stamps;
}

// Stamps with jitter about one per `step`, as a real clock writes them.
std::vector<std::int64_t> jittered(std::int64_t start, std::int64_t step, int count)
{
    std::vector<std::int64_t> stamps;
    for (int i = 0; i < count; ++i)
        stamps.push_back(start + step * i + (i % 3 - 1) * step / 50);
    return stamps;
}

struct ClockCase {
    const char* name;
    std::vector<std::int64_t> stamps;
    ClockUnit unit;
    double duration;                  // the summary's, in seconds
    std::vector<double> seconds = {};      // the clock's times; checked when given
    std::vector<std::size_t> pauses = {};  // the samples that follow a pause
};

class ClockUnits : public testing::TestWithParam<ClockCase> {};

TEST_P(ClockUnits, ComeFromTheMedianStep)
{
    const ClockCase& c = GetParam();
    const std::vector<ZarvoData> samples = stamped(c.stamps);
    const SessionClock clock = session_clock(samples);
    EXPECT_EQ(clock.unit, c.unit);
    EXPECT_EQ(read_clock(samples).unit, c.unit);
    EXPECT_EQ(clock_unit(samples), c.unit);
    ASSERT_EQ(clock.size(), samples.size());
    if (!c.seconds.empty()) {
        ASSERT_EQ(clock.seconds.size(), c.seconds.size());
        for (std::size_t i = 0; i < c.seconds.size(); ++i)
            EXPECT_DOUBLE_EQ(clock.seconds[i], c.seconds[i]) << i;
    }
    for (std::size_t i = 1; i < clock.size(); ++i)
        EXPECT_LE(clock.seconds[i - 1], clock.seconds[i]) << "time runs back at " << i;
    EXPECT_EQ(clock.pauses, c.pauses);

    const SessionSummary summary = summarize_session(samples);
    EXPECT_EQ(summary.clock_unit, c.unit);
    ASSERT_TRUE(summary[SummaryRow::duration].has_value());
    EXPECT_DOUBLE_EQ(*summary[SummaryRow::duration], c.duration);
}

constexpr std::int64_t epoch = 1'700'000'000;

INSTANTIATE_TEST_SUITE_P(
    Table, ClockUnits,
    testing::Values(
        ClockCase{.name = "seconds", .stamps = steady(epoch, 1, 5), .unit = ClockUnit::seconds, .duration = 4,
                  .seconds = {0, 1, 2, 3, 4}},
        ClockCase{.name = "milliseconds", .stamps = jittered(epoch * 1000, 1000, 61),
                  .unit = ClockUnit::milliseconds, .duration = 60},
        ClockCase{.name = "microseconds", .stamps = steady(epoch * 1'000'000, 1'000'000, 4),
                  .unit = ClockUnit::microseconds, .duration = 3, .seconds = {0, 1, 2, 3}},
        ClockCase{.name = "nanoseconds", .stamps = jittered(epoch * 1'000'000'000, 1'000'000'000, 31),
                  .unit = ClockUnit::nanoseconds, .duration = 30},
        // Ten samples a second in milliseconds is still milliseconds.
        ClockCase{.name = "milliseconds_ten_a_second", .stamps = steady(5000, 100, 3),
                  .unit = ClockUnit::milliseconds, .duration = 0.2, .seconds = {0, 0.1, 0.2}},
        // Nothing to read: taken as seconds, one a second on the timeline.
        ClockCase{.name = "single_sample", .stamps = {epoch * 1000}, .unit = ClockUnit::seconds, .duration = 0,
                  .seconds = {0}},
        ClockCase{.name = "clock_that_stands", .stamps = {7, 7, 7}, .unit = ClockUnit::seconds, .duration = 0,
                  .seconds = {0, 1, 2}},
        ClockCase{.name = "clock_that_only_goes_backwards", .stamps = {3000, 2000, 1000}, .unit = ClockUnit::seconds,
                  .duration = -2000, .seconds = {0, 1, 2}},
        // Set back once in a millisecond log: the unit holds, the step back
        // counts as a median step and time goes on from there.
        ClockCase{.name = "clock_that_goes_backwards_once", .stamps = {10'000, 11'000, 12'000, 2'000, 3'000, 4'000},
                  .unit = ClockUnit::milliseconds, .duration = -6, .seconds = {0, 1, 2, 3, 4, 5}},
        // Two apps taking turns: a step much longer than the median is a pause.
        ClockCase{.name = "pause", .stamps = {100, 101, 102, 140, 141, 142}, .unit = ClockUnit::seconds,
                  .duration = 42, .seconds = {0, 1, 2, 40, 41, 42}, .pauses = {3}},
        ClockCase{.name = "pause_in_milliseconds", .stamps = {0, 1000, 2000, 32000, 33000}, .unit = ClockUnit::milliseconds,
                  .duration = 33, .seconds = {0, 1, 2, 32, 33}, .pauses = {3}},
        // A step of up to pause_steps median steps is a late sample, not a pause.
        ClockCase{.name = "late_sample_is_no_pause", .stamps = {0, 1, 2, 7, 8}, .unit = ClockUnit::seconds,
                  .duration = 8, .seconds = {0, 1, 2, 7, 8}},
        // A median step far past any unit tells nothing either.
        ClockCase{.name = "garbage_stamps",
                  .stamps = {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
                  .unit = ClockUnit::seconds, .duration = 0x1p64, .seconds = {0, 1}}),
    test::row_name);

TEST(ClockUnits, BoundsLieHalfwayBetweenUnits)
{
    // 31 stamps a step is still seconds, 32 milliseconds; and so on.
    EXPECT_EQ(read_clock(stamped({0, 31})).unit, ClockUnit::seconds);
    EXPECT_EQ(read_clock(stamped({0, 32})).unit, ClockUnit::milliseconds);
    EXPECT_EQ(read_clock(stamped({0, 31'622})).unit, ClockUnit::milliseconds);
    EXPECT_EQ(read_clock(stamped({0, 31'623})).unit, ClockUnit::microseconds);
    EXPECT_EQ(read_clock(stamped({0, 31'622'776})).unit, ClockUnit::microseconds);
    EXPECT_EQ(read_clock(stamped({0, 31'622'777})).unit, ClockUnit::nanoseconds);
    EXPECT_EQ(read_clock(stamped({0, 31'622'776'601})).unit, ClockUnit::nanoseconds);
    EXPECT_FALSE(read_clock(stamped({0, 31'622'776'602})).read());
    // Counting per unit finds the same unit as sorting the steps.
    const std::vector<std::int64_t> steps = {1,          31,          32,          31'622,         31'623,
                                             31'622'776, 31'622'777, 31'622'776'601, 31'622'776'602};
    for (const std::int64_t step : steps) {
        const std::vector<ZarvoData> samples = stamped({0, step, 2 * step, 2 * step + 1, 2 * step + 40'000});
        EXPECT_EQ(clock_unit(samples), read_clock(samples).unit) << step;
    }
}

TEST(ClockUnits, MedianOutweighsAFewOddSteps)
{
    // Many one-second steps with a long pause and a step back: still seconds.
    std::vector<std::int64_t> stamps = steady(epoch, 1, 20);
    stamps.push_back(epoch + 5000);
    stamps.push_back(epoch + 4000);
    EXPECT_EQ(read_clock(stamped(stamps)).unit, ClockUnit::seconds);
    EXPECT_DOUBLE_EQ(read_clock(stamped(stamps)).median_step, 1);
}

TEST(ClockUnits, SelectionCountsInTheSessionsUnit)
{
    // Two samples of a seconds log a pause apart would read as milliseconds alone.
    const std::vector<ZarvoData> part = stamped({epoch, epoch + 40});
    EXPECT_EQ(summarize_session(part).clock_unit, ClockUnit::milliseconds);
    const SessionSummary summary = summarize_session(part, ClockUnit::seconds);
    EXPECT_EQ(summary.clock_unit, ClockUnit::seconds);
    EXPECT_EQ(summary[SummaryRow::duration], 40);
}

struct StampCase {
    const char* name;
    std::int64_t stamp;
    ClockUnit unit;
    std::int64_t seconds;
};

class StampSeconds : public testing::TestWithParam<StampCase> {};

TEST_P(StampSeconds, RoundDown)
{
    EXPECT_EQ(stamp_seconds(GetParam().stamp, GetParam().unit), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StampSeconds,
    testing::Values(StampCase{"seconds", epoch, ClockUnit::seconds, epoch},
                    StampCase{"milliseconds", epoch * 1000 + 999, ClockUnit::milliseconds, epoch},
                    StampCase{"microseconds", epoch * 1'000'000 + 1, ClockUnit::microseconds, epoch},
                    StampCase{"nanoseconds", epoch * 1'000'000'000 + 5, ClockUnit::nanoseconds, epoch},
                    StampCase{"before_1970", -1, ClockUnit::milliseconds, -1},
                    StampCase{"lowest", std::numeric_limits<std::int64_t>::min(), ClockUnit::nanoseconds,
                              std::numeric_limits<std::int64_t>::min() / 1'000'000'000 - 1}),
    test::row_name);

}  // namespace
}  // namespace zarvo
