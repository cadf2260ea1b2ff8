// The medians the causes are decided on, against sorting each run's values
// and taking the lower middle one, on random sessions and runs that overlap,
// repeat, go back and jump.

#include "Data/incident_cause.h"
#include "Data/run_medians.h"
#include "Data/session_incidents.h"
#include "support/named_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names
using namespace cause_columns;

// Checks RunMedians against a plain reference: for a run of samples, each column's median is found
// by sorting that run's figures and taking the lower middle one. figure reads one whole-number
// column of a sample, sorted_median builds the reference from it, and random_session makes
// sessions whose figure range and share of non-finite temperatures a SessionKind sets. The
// parameterised test walks 400 runs of one session with a single RunMedians and compares every
// column. A second test checks that find_causes over a whole session names the same cause as
// find_cause run on each incident alone.
std::int64_t figure(const ZarvoData& s, Column column)
{
    switch (column) {
    case cpu_level_column:
        return s.cpu_level;
    case gpu_level_column:
        return s.gup_level;
    case refresh_rate_column:
        return s.display_refresh_rate;
    case frame_time_column:
        return s.frameTime;
    case system_render_time_column:
        return s.system_render_time;
    case cpu_frame_time_column:
        return s.cpu_renderer_time;
    case cpu_utilization_column:
        return s.cpu_utilization;
    case gpu_utilization_column:
        return s.gpu_utilization;
    case used_memory_column:
        return s.used_memory;
    default:
        return s.available_memory;
    }
}

// Sorts the run's figures of one column and takes the lower middle one.
std::optional<double> sorted_median(const std::vector<ZarvoData>& samples, std::size_t first, std::size_t length,
                                    Column column)
{
    std::vector<double> values;
    for (std::size_t i = first; i < first + length; ++i) {
        // Columns below whole_column_count are read through figure; any other column is a
        // temperature, chosen here between the CPU and GPU readings.
        if (column < whole_column_count) {
            values.push_back(static_cast<double>(figure(samples[i], column)));
            continue;
        }
        const Temperature& heat =
            column == cpu_temperature_column ? samples[i].cpu_temperature : samples[i].gpu_temperature;
        const double t = heat.value;
        // NaN, infinities and magnitudes of 1e15 or more are left out, so a run can have fewer
        // temperature values than samples, or none.
        if (std::isfinite(t) && std::abs(t) < 1e15)
            values.push_back(std::round(t * 10));
    }
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    // The lower middle: for four sorted values 1, 3, 5, 7 the index is (4 - 1) / 2 = 1, giving 3,
    // not the mean of 3 and 5.
    const double m = values[(values.size() - 1) / 2];
    // Temperatures were compared in tenths, so 36.5 degrees is kept as 365 and divided back to
    // 36.5 here.
    return column < whole_column_count ? m : m / 10;
}

struct SessionKind {
    const char* name;
    std::int64_t low;   // figures lie in [low, low + spread]
    std::uint64_t spread;
    // Half of this share is NaN and the other half negative infinity; a share of 1.0 leaves no
    // finite temperature.
    double odd_temperatures;  // the share that is not finite
};

std::vector<ZarvoData> random_session(const SessionKind& kind, std::size_t size, std::mt19937_64& random)
{
    const auto any = [&] {
        // Only the widest kind hits the int64 limits: about one draw in four is the minimum or
        // maximum, to test the extremes.
        if (kind.spread == std::numeric_limits<std::uint64_t>::max() && random() % 4 == 0)
            return random() % 2 == 0 ? std::numeric_limits<std::int64_t>::min()
                                     : std::numeric_limits<std::int64_t>::max();
        // spread + 1 would overflow when spread is the uint64 maximum, so that kind takes a full
        // 64-bit draw instead of a remainder.
        const std::uint64_t above = kind.spread == std::numeric_limits<std::uint64_t>::max()
                                        ? random()
                                        : random() % (kind.spread + 1);
        // The sum is done in unsigned arithmetic, where wraparound is defined, then cast back;
        // with low -300 and spread 600 a draw of 0 gives -300 and a draw of 600 gives 300.
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(kind.low) + above);
    };
    std::uniform_real_distribution<double> share(0, 1);
    const auto temperature = [&] {
        const double odd = share(random);
        if (odd < kind.odd_temperatures / 2)
            return Temperature::real(std::numeric_limits<double>::quiet_NaN());
        if (odd < kind.odd_temperatures)
            return Temperature::real(-std::numeric_limits<double>::infinity());
        // A finite reading in tenths from -10.0 to 30.0: a share in [0, 1) times 400 minus 100
        // lies in [-100, 300), rounded and divided by 10.
        return Temperature::real(std::round(share(random) * 400 - 100) / 10);
    };
    std::vector<ZarvoData> samples(size);
    for (ZarvoData& s : samples) {
        s.cpu_level = any();
        s.gup_level = any();
        s.display_refresh_rate = any();
        s.frameTime = any();
        s.system_render_time = any();
        s.cpu_renderer_time = any();
        s.cpu_utilization = any();
        s.gpu_utilization = any();
        s.used_memory = any();
        s.available_memory = any();
        s.cpu_temperature = temperature();
        s.gpu_temperature = temperature();
    }
    return samples;
}

class RunMediansOf : public testing::TestWithParam<SessionKind> {};

TEST_P(RunMediansOf, RandomRunsGiveTheSortedMedians)
{
    // A fixed seed, so every run of the test sees the same session and the same runs.
    std::mt19937_64 random(20261218);
    const std::vector<ZarvoData> samples = random_session(GetParam(), 6000, random);
    // One RunMedians serves all 400 runs, so the comparison covers calls that follow one another
    // in any order, not just a fresh object each time.
    RunMedians take;
    std::size_t first = 0;
    for (int run = 0; run < 400; ++run) {
        // Mostly onward and overlapping, now and then back, far ahead or the same again.
        const auto step = random() % 8;
        // Step 0 jumps anywhere, 1 goes back by up to 99 samples, 2 repeats the same start, and 3
        // to 7 move forward by up to 39, which mostly overlaps the last run of up to 79.
        if (step == 0)
            first = static_cast<std::size_t>(random() % samples.size());
        else if (step == 1)
            first -= std::min<std::size_t>(first, random() % 100);
        else if (step != 2)
            first += random() % 40;
        // Clamping first to the session size leaves samples.size() - first non-negative, so a run
        // at the very end has length 0.
        first = std::min(first, samples.size());
        const std::size_t length = std::min<std::size_t>(random() % 80, samples.size() - first);
        const RunFigures f = take.medians_of(samples, first, length, every_column);
        // A run of length 0 must report empty and no median in any column; otherwise a column is
        // empty only when sorted_median found no finite value.
        ASSERT_EQ(f.empty, length == 0);
        for (const Column column : every_column)
            ASSERT_EQ(f.median[column], length == 0 ? std::nullopt : sorted_median(samples, first, length, column))
                << "run " << run << " of samples " << first << " to " << first + length << ", column " << column;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, RunMediansOf,
    testing::Values(SessionKind{"levels", 0, 5, 0.0},                          // one tally
                    SessionKind{"utilisation", 0, 100, 0.0},                   // few values far apart
                    SessionKind{"memory_in_megabytes", 1500, 2000, 0.05},      // two digits
                    SessionKind{"negative_and_positive", -300, 600, 0.3},
                    SessionKind{"widest_figures", std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::uint64_t>::max(), 0.5},
                    SessionKind{"no_finite_temperature", 0, 10, 1.0}));

// One incident at a time, with nothing kept from another, names the same
// causes as all of a session's incidents in one go.
TEST(RunMediansKept, CausesOfASessionMatchEachIncidentOnItsOwn)
{
    // A fixed seed; levels and temperatures wander by small steps so neighbouring samples look
    // alike, as in a recorded session.
    std::mt19937_64 random(7);
    std::vector<ZarvoData> samples(20000);
    std::int64_t level = 3;
    double heat = 45;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ZarvoData& s = samples[i];
        s.timeStamp = static_cast<std::int64_t>(i);
        // Each step moves the level by -1, 0 or +1 and keeps it within 0 to 5; gup_level mirrors
        // it as 5 - level.
        level = std::clamp<std::int64_t>(level + static_cast<std::int64_t>(random() % 3) - 1, 0, 5);
        // Each step moves the temperature by -0.3 to +0.3 degrees, kept within 35 and 60.
        heat = std::clamp(heat + static_cast<double>(random() % 7) / 10 - 0.3, 35.0, 60.0);
        s.fps = random() % 6 == 0 ? 50 : 72;  // drops close together: baselines overlap
        s.invalid_frame = random() % 9 == 0 ? 3 : 0;
        s.cpu_level = level;
        s.gup_level = 5 - level;
        s.display_refresh_rate = 72;
        s.frameTime = static_cast<std::int64_t>(8 + random() % 10);
        s.system_render_time = static_cast<std::int64_t>(2 + random() % 8);
        s.cpu_renderer_time = static_cast<std::int64_t>(5 + random() % 12);
        s.cpu_utilization = static_cast<std::int64_t>(random() % 101);
        s.gpu_utilization = static_cast<std::int64_t>(random() % 101);
        s.used_memory = static_cast<std::int64_t>(2000 + random() % 2500);
        s.available_memory = static_cast<std::int64_t>(100 + random() % 3400);
        s.cpu_temperature = Temperature::real(std::round(heat * 10) / 10);
        s.gpu_temperature = Temperature::real(std::round((heat + 2) * 10) / 10);
    }
    const std::vector<Incident> incidents = find_incidents(samples);
    // More than 1000 incidents makes sure overlapping baselines and many neighbouring runs are
    // actually covered by the comparison below.
    ASSERT_GT(incidents.size(), 1000u);
    const auto causes = find_causes(samples, incidents);
    ASSERT_EQ(causes.size(), incidents.size());
    // find_cause is given only the samples and one incident each time, so any difference would
    // come from what find_causes carries between incidents.
    for (std::size_t i = 0; i < incidents.size(); ++i)
        ASSERT_EQ(causes[i], find_cause(samples, incidents[i])) << "incident " << i;
}

}  // namespace
}  // namespace zarvo
