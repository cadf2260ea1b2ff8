// The time period that brings a sample of a long log into the chart window,
// as a jump from an incident needs it.

#include "Data/errors.h"
#include "Graph/chart_layout.h"
#include "support/named_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

// The window the charts draw for `jump`, recomputed as a drawing pass does.
void expect_shows(std::size_t sample_count, std::size_t sample, const WindowJump& jump)
{
    ASSERT_GE(jump.time_period, 0.0);
    ASSERT_LE(jump.time_period, 1.0);
    const SampleWindow drawn = place_window(sample_count, jump.time_period);
    EXPECT_EQ(jump.window, drawn);
    const auto k = static_cast<std::int64_t>(sample);
    EXPECT_LE(drawn.begin_x, k);
    EXPECT_LE(k, drawn.begin_x + window_samples - 1);
    // The nearest step: at most half a step away.
    EXPECT_LE(std::fabs(jump.slider_tenths - jump.time_period * 10), 0.5);
}

struct JumpCase {
    const char* name;
    std::size_t samples;
    std::size_t sample;
    std::int64_t begin_x;
    int slider_tenths;
};

class Jumps : public testing::TestWithParam<JumpCase> {};

TEST_P(Jumps, CentreTheSampleWhereTheLogAllows)
{
    const JumpCase& c = GetParam();
    const WindowJump jump = place_window_at(c.samples, c.sample);
    expect_shows(c.samples, c.sample, jump);
    EXPECT_EQ(jump.window.begin_x, c.begin_x);
    EXPECT_EQ(jump.slider_tenths, c.slider_tenths);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Jumps,
    testing::Values(
        JumpCase{.name = "short_log_keeps_the_live_period",
                 .samples = 50, .sample = 3, .begin_x = 0, .slider_tenths = 10},
        JumpCase{.name = "exactly_120_samples",
                 .samples = 120, .sample = 119, .begin_x = 0, .slider_tenths = 10},
        JumpCase{.name = "early_sample_shows_the_oldest_window",
                 .samples = 300, .sample = 10, .begin_x = 0, .slider_tenths = 0},
        JumpCase{.name = "middle_sample_is_centred",
                 .samples = 300, .sample = 150, .begin_x = 90, .slider_tenths = 5},
        JumpCase{.name = "late_sample_shows_the_newest_window",
                 .samples = 300, .sample = 280, .begin_x = 180, .slider_tenths = 10},
        JumpCase{.name = "last_sample",
                 .samples = 121, .sample = 120, .begin_x = 1, .slider_tenths = 10},
        // 63 / 90 is 0.7, and 0.7 × 90 truncates to 62 in double.
        JumpCase{.name = "begin_whose_plain_ratio_truncates_below",
                 .samples = 210, .sample = 123, .begin_x = 63, .slider_tenths = 7},
        JumpCase{.name = "long_log_between_slider_steps",
                 .samples = 100000, .sample = 12345, .begin_x = 12285, .slider_tenths = 1}),
    test::row_name);

// Every sample of every log up to a few hundred samples, then samples of much
// longer logs: the truncation in double never lands on a neighbouring window.
TEST(WindowJump, ShowsEverySampleExactly)
{
    for (std::size_t n = 1; n <= 400; ++n) {
        for (std::size_t k = 0; k < n; ++k) {
            SCOPED_TRACE(testing::Message() << n << " samples, sample " << k);
            const WindowJump jump = place_window_at(n, k);
            expect_shows(n, k, jump);
            if (n > 120 && k >= 60 && k + 60 <= n) {
                EXPECT_EQ(jump.window.begin_x, static_cast<std::int64_t>(k) - 60);
            }
        }
    }
    for (std::size_t n : {std::size_t{1'000'003}, std::size_t{86'400} * 7, std::size_t{1} << 40}) {
        for (std::size_t k : {std::size_t{0}, std::size_t{59}, n / 3, n / 2 + 1, n - 61, n - 1}) {
            SCOPED_TRACE(testing::Message() << n << " samples, sample " << k);
            expect_shows(n, k, place_window_at(n, k));
        }
    }
}

TEST(WindowJump, ASampleOutsideTheLogIsAnError)
{
    EXPECT_THROW(place_window_at(0, 0), ValueError);
    EXPECT_THROW(place_window_at(300, 300), ValueError);
}

}  // namespace
}  // namespace zarvo
