// Headroom and the warm-versus-cold rows of a summary, on sessions worked by hand.

#include "Data/session_summary.h"
#include "Data/session_warmth.h"
#include "Data/summary_keys.h"
#include "support/named_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

// NaN temperatures stand for readings without a value: the 2000-sample case expects its GPU start
// and end rows to stay empty because of them.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One sample per call; fps stays 72 whatever the rate, so only frameTime and display_refresh_rate
// move headroom. A rate of 0 gives the sample no frame budget.
ZarvoData frame(std::int64_t frame_time, std::int64_t rate = 72)
{
    ZarvoData s;
    s.fps = 72;
    s.display_refresh_rate = rate;
    s.frameTime = frame_time;
    return s;
}

struct HeadroomCase {
    const char* name;
    std::vector<ZarvoData> samples;
    // Expected rows, with nullopt where the summary should leave the row empty.
    std::optional<double> median;
    std::optional<double> p5;
};

class Headroom : public testing::TestWithParam<HeadroomCase> {};

TEST_P(Headroom, IsTheShareOfTheBudgetLeft)
{
    const HeadroomCase& c = GetParam();
    const SessionSummary summary = summarize_session(c.samples);
    // Presence is asserted before any value is read, so a missing row fails here instead of
    // dereferencing an empty optional.
    ASSERT_EQ(summary[SummaryRow::headroom_median].has_value(), c.median.has_value());
    ASSERT_EQ(summary[SummaryRow::headroom_p5].has_value(), c.p5.has_value());
    // The p5 row is read only when a median is expected, since every row of this suite expects
    // both or neither.
    if (c.median) {
        EXPECT_NEAR(*summary[SummaryRow::headroom_median], *c.median, 1e-9);
        EXPECT_NEAR(*summary[SummaryRow::headroom_p5], *c.p5, 1e-9);
    }
}

// Frame times run from 100 down to 1 ms at 100 Hz. The input arrives in descending order, so the
// nearest-rank percentiles only pass if the summary orders the values itself.
std::vector<ZarvoData> hundred_frames()
{
    std::vector<ZarvoData> samples;
    for (std::int64_t t = 100; t >= 1; --t)
        samples.push_back(frame(t, 100));
    return samples;
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, Headroom,
    testing::Values(
        // 100 × (1 − t × 72 / 1000): 10 → 28, 13 → 6.4, 14 → −0.8, 20 → −44.
        HeadroomCase{"four_frames_at_72_hz", {frame(14), frame(10), frame(20), frame(13)}, -0.8, -44.0},
        // At 90 Hz 10 ms leaves 10 %; a row without a rate has no budget.
        HeadroomCase{"rates_per_sample_and_none", {frame(10, 90), frame(40, 0), frame(5, 100)}, 10.0, 10.0},
        // 100 − 10 t for t = 1 ... 100: rank 50 is t = 51, rank 5 is t = 96.
        HeadroomCase{"hundred_frames_nearest_rank", hundred_frames(), -410.0, -860.0},
        HeadroomCase{"no_refresh_rate_no_headroom", {frame(10, 0)}, std::nullopt, std::nullopt},
        HeadroomCase{"no_samples", {}, std::nullopt, std::nullopt}),
    test::row_name);

// A session of `count` samples whose FPS and temperatures come from `at`.
template <typename At>
std::vector<ZarvoData> session(std::size_t count, At at)
{
    // Samples start default-constructed, and the refresh rate is set before at runs, so at may
    // still override it.
    std::vector<ZarvoData> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i].display_refresh_rate = 72;
        at(i, samples[i]);
    }
    return samples;
}

struct WarmCase {
    const char* name;
    std::vector<ZarvoData> samples;
    // Percent of the first stretch's median FPS lost by the last, 100 × (first − last) / first: 60
    // then 72 gives 100 × −12 / 60 = −20.
    std::optional<double> drop;
    std::optional<double> cpu_start;
    std::optional<double> cpu_end;
    std::optional<double> gpu_start;
    std::optional<double> gpu_end;
};

class Warmth : public testing::TestWithParam<WarmCase> {};

TEST_P(Warmth, ComparesTheFirstStretchWithTheLast)
{
    const WarmCase& c = GetParam();
    const SessionSummary summary = summarize_session(c.samples);
    // ASSERT_EQ inside the lambda returns only from the lambda, so a row with the wrong presence
    // still lets the later rows be checked.
    const auto near = [](const std::optional<double>& got, const std::optional<double>& want, const char* row) {
        ASSERT_EQ(got.has_value(), want.has_value()) << row;
        if (want) {
            EXPECT_NEAR(*got, *want, 1e-9) << row;
        }
    };
    near(summary[SummaryRow::warm_fps_drop], c.drop, "drop");
    near(summary[SummaryRow::cpu_temperature_start], c.cpu_start, "cpu start");
    near(summary[SummaryRow::cpu_temperature_end], c.cpu_end, "cpu end");
    near(summary[SummaryRow::gpu_temperature_start], c.gpu_start, "gpu start");
    near(summary[SummaryRow::gpu_temperature_end], c.gpu_end, "gpu end");
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, Warmth,
    testing::Values(
        // Ten samples: stretches of two. First {72, 70}, median 70; last
        // {60, 54}, median 54: 100 × 16 / 70.
        WarmCase{"a_fifth_of_a_short_session",
                 session(10,
                         [](std::size_t i, ZarvoData& s) {
                             // Only indices 0–1 and 8–9 lie in the two-sample stretches. The 71s
                             // and zero temperatures between them must not change any row.
                             const std::int64_t fps[] = {72, 70, 71, 71, 71, 71, 71, 71, 60, 54};
                             const double cpu[] = {41, 40, 0, 0, 0, 0, 0, 0, 52, 50};
                             s.fps = fps[i];
                             s.cpu_temperature = Temperature::real(cpu[i]);
                             s.gpu_temperature = Temperature::real(cpu[i] + 2);
                         }),
                 100.0 * 16 / 70, 40.0, 50.0, 42.0, 52.0},
        // 2000 samples: 300 at each end, whatever lies between.
        WarmCase{"three_hundred_at_each_end",
                 session(2000,
                         [](std::size_t i, ZarvoData& s) {
                             // The middle 1400 samples at 10 FPS and 90 degrees would change every
                             // row if they reached a stretch. The stretches are capped at 300, so
                             // they never do.
                             s.fps = i < 300 ? 72 : i >= 1700 ? 66 : 10;
                             s.cpu_temperature = Temperature::real(i < 300 ? 38.5 : i >= 1700 ? 47.5 : 90.0);
                             s.gpu_temperature = Temperature::real(nan);
                         }),
                 100.0 * 6 / 72, 38.5, 47.5, std::nullopt, std::nullopt},
        WarmCase{"faster_when_warm_is_a_negative_drop",
                 session(5, [](std::size_t i, ZarvoData& s) { s.fps = i == 0 ? 60 : 72; }), -20.0, 0.0, 0.0, 0.0,
                 0.0},
        WarmCase{"first_stretch_at_0_fps_has_no_drop",
                 session(5, [](std::size_t i, ZarvoData& s) { s.fps = i == 0 ? 0 : 72; }), std::nullopt, 0.0, 0.0,
                 0.0, 0.0},
        WarmCase{"four_samples_are_too_few",
                 session(4, [](std::size_t, ZarvoData& s) { s.fps = 72; }), std::nullopt, std::nullopt,
                 std::nullopt, std::nullopt, std::nullopt}),
    test::row_name);

// The stretch is a fifth of the sample count rounded down, capped at 300. For 1499 samples, 1499 /
// 5 = 299.8 gives 299, and 1500 reaches the cap.
TEST(WarmStretch, IsThreeHundredOrAFifth)
{
    EXPECT_EQ(warm_stretch_length(0), 0u);
    EXPECT_EQ(warm_stretch_length(4), 0u);
    EXPECT_EQ(warm_stretch_length(5), 1u);
    EXPECT_EQ(warm_stretch_length(1499), 299u);
    EXPECT_EQ(warm_stretch_length(1500), 300u);
    EXPECT_EQ(warm_stretch_length(1'000'000), 300u);
}

TEST(WarmRows, SayWhyTheyHaveNoValue)
{
    // Three samples give a stretch of 0 and carry rate 0, so both the warm rows and the headroom
    // rows have a reason to be empty.
    const SessionSummary short_session = summarize_session(std::vector<ZarvoData>(3, frame(10, 0)));
    EXPECT_EQ(missing_value_reason(short_session, SummaryRow::warm_fps_drop),
              "the log is too short to compare its start with its end");
    EXPECT_EQ(missing_value_reason(short_session, SummaryRow::headroom_p5), "the log has no display refresh rate");
    // Ten default samples give stretches of two with a median FPS of 0. The drop is a share of
    // that median, so it has no value.
    const SessionSummary stopped = summarize_session(std::vector<ZarvoData>(10, ZarvoData{}));
    EXPECT_FALSE(stopped[SummaryRow::warm_fps_drop]);
    EXPECT_EQ(missing_value_reason(stopped, SummaryRow::warm_fps_drop),
              "the first stretch of the log has a median FPS of 0");
}

}  // namespace
}  // namespace zarvo
