#include "Data/one_decimal.h"
#include "support/named_rows.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

// Bit patterns, so that -0.0 differs from 0.0 and a NaN equals itself.
std::uint64_t bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

double from_text(const std::string& text)
{
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
    return value;
}

struct RoundingCase {
    const char* name;
    double input;
    const char* expected;  // as text, so that the expectation is the nearest double to it
};

class Rounding : public testing::TestWithParam<RoundingCase> {};

TEST_P(Rounding, GivesTheNearestTenthWithTiesToEven)
{
    const auto& c = GetParam();
    const double expected = from_text(c.expected);
    EXPECT_EQ(bits(round_to_one_decimal(c.input)), bits(expected)) << round_to_one_decimal(c.input);
    EXPECT_EQ(bits(round_to_one_decimal_exact(c.input)), bits(expected)) << round_to_one_decimal_exact(c.input);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rounding,
    testing::Values(
        RoundingCase{"ExactTieGoesDownToEven", 36.25, "36.2"},
        RoundingCase{"ExactTieGoesUpToEven", 36.75, "36.8"},
        RoundingCase{"DoubleJustAboveTie", 41.35, "41.4"},
        RoundingCase{"DoubleJustBelowTie", 36.65, "36.6"},
        RoundingCase{"SmallNegativeKeepsSign", -0.04, "-0.0"},
        RoundingCase{"NegativeZeroStays", -0.0, "-0.0"},
        RoundingCase{"ZeroStays", 0.0, "0.0"},
        RoundingCase{"NegativeTie", -0.25, "-0.2"},
        RoundingCase{"NegativeJustAboveTie", -41.35, "-41.4"},
        RoundingCase{"TenthsStay", 45.0, "45.0"},
        RoundingCase{"OneTwentiethAboveTie", 0.05, "0.1"},
        RoundingCase{"ThreeTwentiethsBelowTie", 0.15, "0.1"},
        RoundingCase{"TinySubnormal", 4.9e-324, "0.0"},
        RoundingCase{"NegativeSubnormal", -4.9e-324, "-0.0"},
        RoundingCase{"BelowFastLimit", 1099511627775.75, "1099511627775.8"},
        RoundingCase{"AboveFastLimit", 1099511627776.25, "1099511627776.2"},
        RoundingCase{"LargeWholeNumber", 9007199254740993.0, "9007199254740992"},
        RoundingCase{"Largest", std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        RoundingCase{"Infinity", std::numeric_limits<double>::infinity(), "inf"},
        RoundingCase{"MinusInfinity", -std::numeric_limits<double>::infinity(), "-inf"}),
    test::row_name);

TEST(Rounding, NotANumberStaysNotANumber)
{
    EXPECT_TRUE(std::isnan(round_to_one_decimal(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(round_to_one_decimal(-std::numeric_limits<double>::quiet_NaN())));
}

// The fast path against the exact one over many millions of doubles, with
// most of them near the ties where a wrong remainder would show.
TEST(Rounding, FastPathAgreesWithExactFormatting)
{
    std::mt19937_64 random(20240611);
    const auto check = [&](double value) {
        const double fast = round_to_one_decimal(value);
        const double exact = round_to_one_decimal_exact(value);
        if (bits(fast) != bits(exact)) {
            ADD_FAILURE() << "for " << std::hexfloat << value << ": fast " << fast << ", exact " << exact;
            return false;
        }
        return true;
    };
    // Any bit pattern: every exponent, the subnormals and the non-finite.
    for (int i = 0; i < 2'000'000; ++i)
        if (!check(std::bit_cast<double>(random())))
            return;
    // Half-tenths (the ties) and a few ulps around them, up to past the fast
    // path's limit.
    std::uniform_int_distribution<std::int64_t> half_tenths(-(std::int64_t{1} << 46), std::int64_t{1} << 46);
    std::uniform_int_distribution<int> ulps(-3, 3);
    for (int i = 0; i < 3'000'000; ++i) {
        double value = static_cast<double>(2 * half_tenths(random) + 1) / 20.0;
        const int steps = ulps(random);
        for (int s = 0; s < std::abs(steps); ++s)
            value = std::nextafter(value, steps > 0 ? HUGE_VAL : -HUGE_VAL);
        if (!check(value))
            return;
    }
    // Temperatures as a log writes them: two or three decimals parsed from text.
    std::uniform_int_distribution<int> whole(-300, 300);
    std::uniform_int_distribution<int> fraction(0, 999);
    for (int i = 0; i < 3'000'000; ++i) {
        char text[32];
        const int f = fraction(random);
        if (i % 2 == 0)
            std::snprintf(text, sizeof text, "%d.%02d", whole(random), f % 100);
        else
            std::snprintf(text, sizeof text, "%d.%03d", whole(random), f);
        if (!check(from_text(text)))
            return;
    }
}

// The exact path itself against printf's "%.1f" in the C locale, an
// independent exact rounding.
TEST(Rounding, ExactPathAgreesWithPrintf)
{
    std::mt19937_64 random(77);
    std::uniform_real_distribution<double> temperatures(-500.0, 500.0);
    for (int i = 0; i < 1'000'000; ++i) {
        const double value = i % 2 == 0 ? temperatures(random) : std::bit_cast<double>(random());
        if (!std::isfinite(value))
            continue;
        char text[400];
        std::snprintf(text, sizeof text, "%.1f", value);
        const double printed = from_text(text);
        const double exact = round_to_one_decimal_exact(value);
        if (bits(printed) != bits(exact)) {
            ADD_FAILURE() << "for " << std::hexfloat << value << ": printf " << printed << ", exact " << exact;
            return;
        }
    }
}

}  // namespace
}  // namespace zarvo
