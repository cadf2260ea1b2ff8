/*
 * Checks how value_text writes a value as text. A Temperature made with real() always keeps a
 * decimal point ("45.0") and uses the shortest digits that read back as the same double. A default
 * Temperature is a whole zero and prints as "0". Not-a-number and infinity print in lower case.
 * 64-bit integers print in plain decimal, and strings come back unchanged.
 */
#include "value_text.h"
#include "support/named_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

// One row of the table; test::row_name turns `name` into the test's name, and the PrintTo brought
// in above prints the row as that name.
struct TextCase {
    const char* name;
    Temperature value;
    const char* text;
};

class TemperatureText : public testing::TestWithParam<TextCase> {};

TEST_P(TemperatureText, ShortestFormThatReadsBack)
{
    EXPECT_EQ(value_text(GetParam().value), GetParam().text);
}

// 1e16 prints with all its digits and ".0" rather than an exponent, and negative zero keeps its
// sign, so zero and minus zero stay apart.
INSTANTIATE_TEST_SUITE_P(
    Forms, TemperatureText,
    testing::Values(TextCase{"WholeZeroOfADefaultRecord", Temperature{}, "0"},
                    TextCase{"RealZero", Temperature::real(0.0), "0.0"},
                    TextCase{"NegativeZero", Temperature::real(-0.0), "-0.0"},
                    TextCase{"WholeValueGetsAPoint", Temperature::real(45.0), "45.0"},
                    TextCase{"OneDecimal", Temperature::real(45.3), "45.3"},
                    TextCase{"RoundedTie", Temperature::real(36.2), "36.2"},
                    TextCase{"Negative", Temperature::real(-4.5), "-4.5"},
                    TextCase{"Large", Temperature::real(1e16), "10000000000000000.0"},
                    TextCase{"NotANumber", Temperature::real(std::numeric_limits<double>::quiet_NaN()), "nan"},
                    TextCase{"Infinite", Temperature::real(-std::numeric_limits<double>::infinity()), "-inf"}),
    test::row_name);

TEST(WholeText, Decimal)
{
    EXPECT_EQ(value_text(std::int64_t{72}), "72");
    EXPECT_EQ(value_text(std::int64_t{-1}), "-1");
    // The most negative int64 is printed whole; negating it first would overflow.
    EXPECT_EQ(value_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    // Leading spaces are kept, since a string is not parsed as a number.
    EXPECT_EQ(value_text(std::string(" 1")), " 1");
}

}  // namespace
}  // namespace zarvo
