/*
 * Tests the cell helpers with tables in which each row pairs a cell's text with an optional
 * expected value, so a nullopt row requires the cell to be rejected. The whole-number rows accept
 * digits with one optional sign and surrounding white space inside the int64 range, and reject
 * every other form. The real-number rows add a decimal point, an exponent, and the words inf,
 * infinity and nan, and they compare results bit for bit. A seeded random sweep checks real
 * parsing against std::from_chars, and a last test shows which characters trimming removes.
 */
#include "Data/log_cells.h"
#include "support/named_rows.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace zarvo {
namespace {

using test::PrintTo;  // rows print as their names

// One table row. Name labels the row when gtest prints it. A nullopt in expected means the parser
// must return no value for the cell.
struct WholeCase {
    const char* name;
    std::string cell;
    std::optional<std::int64_t> expected;
};

class WholeNumberCell : public testing::TestWithParam<WholeCase> {};

TEST_P(WholeNumberCell, ParsesOnlyDecimalDigitsWithASign)
{
    // Comparing two optionals checks both presence and value, so a row expecting nullopt fails as
    // soon as any number comes back.
    EXPECT_EQ(parse_whole_number(GetParam().cell), GetParam().expected);
}

// Largest and Smallest sit exactly on INT64_MAX and INT64_MIN, and TooLarge and TooSmall lie one
// past each, so the parser has to detect overflow instead of wrapping. LongZeroPadding has thirty
// digits but still fits, so a plain length cut-off would reject it wrongly. The NulByte row is
// built from an explicit length of 2 so that the embedded zero byte stays part of the cell.
INSTANTIATE_TEST_SUITE_P(
    Forms, WholeNumberCell,
    testing::Values(
        WholeCase{"Plain", "72", 72},
        WholeCase{"BlanksAround", " 72 ", 72},
        WholeCase{"TabsAndBreaksAround", "\t\r\n72\n", 72},
        WholeCase{"LeadingPlus", "+5", 5},
        WholeCase{"LeadingZeros", "007", 7},
        WholeCase{"Negative", "-3", -3},
        WholeCase{"NegativeZero", "-0", 0},
        WholeCase{"Largest", "9223372036854775807", INT64_MAX},
        WholeCase{"Smallest", "-9223372036854775808", INT64_MIN},
        WholeCase{"LongZeroPadding", "000000000000000000000000000042", 42},
        WholeCase{"TooLarge", "9223372036854775808", std::nullopt},
        WholeCase{"TooSmall", "-9223372036854775809", std::nullopt},
        WholeCase{"FarTooLarge", "99999999999999999999999", std::nullopt},
        WholeCase{"Empty", "", std::nullopt},
        WholeCase{"Blanks", "   ", std::nullopt},
        WholeCase{"DecimalPoint", "72.0", std::nullopt},
        WholeCase{"TrailingPoint", "72.", std::nullopt},
        WholeCase{"Exponent", "1e3", std::nullopt},
        WholeCase{"Hexadecimal", "0x1A", std::nullopt},
        WholeCase{"Letters", "abc", std::nullopt},
        WholeCase{"SignOnly", "+", std::nullopt},
        WholeCase{"MinusOnly", "-", std::nullopt},
        WholeCase{"TwoSigns", "+-5", std::nullopt},
        WholeCase{"BlankAfterSign", "- 5", std::nullopt},
        WholeCase{"InnerBlank", "5 5", std::nullopt},
        WholeCase{"Underscore", "1_000", std::nullopt},
        WholeCase{"ThousandsComma", "1,000", std::nullopt},
        WholeCase{"FullWidthDigit", "\xEF\xBC\x91", std::nullopt},
        WholeCase{"ArabicIndicDigit", "\xD9\xA3", std::nullopt},
        WholeCase{"NulByte", std::string("7\0", 2), std::nullopt}),
    test::row_name);

// One row of the real-number table. Expected is nullopt where the cell must be rejected.
struct RealCase {
    const char* name;
    std::string cell;
    std::optional<double> expected;
};

class RealNumberCell : public testing::TestWithParam<RealCase> {};

TEST_P(RealNumberCell, ParsesDecimalFormsAndTheWords)
{
    const auto& c = GetParam();
    const auto value = parse_real_number(c.cell);
    // Presence is asserted first because the comparison below dereferences both optionals, which
    // is valid only when both hold a value.
    ASSERT_EQ(value.has_value(), c.expected.has_value()) << c.cell;
    if (value) {
        // Comparing bit patterns makes -0.0 differ from 0.0, although the two compare equal as
        // doubles. The NegativeZero and NegativeUnderflow rows depend on that difference. NaN is
        // kept out of this table because a NaN result is tested separately.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(*c.expected)) << *value;
    }
}

constexpr double inf = std::numeric_limits<double>::infinity();

// ManyDigitsRoundCorrectly requires a long digit string to round to the same double as 0.1.
// OverflowByDigits reaches infinity through 400 nines with no exponent. The underflow rows show
// that the sign survives a zero result. NanWithPayload is rejected even though a plain nan is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Forms, RealNumberCell,
    testing::Values(
        RealCase{"Decimal", "36.5", 36.5},
        RealCase{"Whole", "-2", -2.0},
        RealCase{"NoIntegerPart", ".5", 0.5},
        RealCase{"NoFraction", "5.", 5.0},
        RealCase{"Exponent", "4.5e1", 45.0},
        RealCase{"CapitalSignedExponent", "4.5E+1", 45.0},
        RealCase{"NegativeExponent", "450e-1", 45.0},
        RealCase{"BlanksAround", " 41.35 ", 41.35},
        RealCase{"LeadingPlus", "+1.5", 1.5},
        RealCase{"NegativeZero", "-0.0", -0.0},
        RealCase{"ManyDigitsRoundCorrectly", "0.1000000000000000055511151231257827021181583404541015625", 0.1},
        RealCase{"Overflow", "1e400", inf},
        RealCase{"NegativeOverflow", "-1e400", -inf},
        RealCase{"OverflowByDigits", std::string(400, '9'), inf},
        RealCase{"Underflow", "1e-400", 0.0},
        RealCase{"NegativeUnderflow", "-0.000001e-400", -0.0},
        RealCase{"InfinityWord", "inf", inf},
        RealCase{"InfinityLong", "-Infinity", -inf},
        RealCase{"InfinityCaps", "INF", inf},
        RealCase{"Empty", "", std::nullopt},
        RealCase{"Blank", " ", std::nullopt},
        RealCase{"PointOnly", ".", std::nullopt},
        RealCase{"SignOnly", "-", std::nullopt},
        RealCase{"ExponentOnly", "e5", std::nullopt},
        RealCase{"ExponentWithoutDigits", "1e", std::nullopt},
        RealCase{"ExponentSignWithoutDigits", "1e+", std::nullopt},
        RealCase{"Hexadecimal", "0x1p3", std::nullopt},
        RealCase{"HexadecimalWithoutPrefix", "1p3", std::nullopt},
        RealCase{"NanWithPayload", "nan(1)", std::nullopt},
        RealCase{"ShortInfinity", "infin", std::nullopt},
        RealCase{"DecimalComma", "1,5", std::nullopt},
        RealCase{"TwoPoints", "1.2.3", std::nullopt},
        RealCase{"TwoSigns", "--1", std::nullopt},
        RealCase{"SignedWord", "+-inf", std::nullopt},
        RealCase{"InnerBlank", "1 .5", std::nullopt},
        RealCase{"Underscore", "1_0.5", std::nullopt},
        RealCase{"ArabicIndicDigit", "\xD9\xA3", std::nullopt}),
    test::row_name);

// NaN never equals itself, so these cases check the result with std::isnan. Only presence and
// NaN-ness are checked, not the sign or the payload.
TEST(RealNumberCell, NanInAnyCaseWithASign)
{
    for (const char* text : {"nan", "NaN", "NAN", "-nan", "+Nan", " nan\t"}) {
        const auto value = parse_real_number(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_TRUE(std::isnan(*value)) << text;
    }
}

// Short decimals take a quicker road than the general conversion; both must
// give the correctly rounded double.
TEST(RealNumberCell, AnyDecimalTextGivesTheNearestDouble)
{
    // The fixed seed 11 draws the same million texts on every run, so a failure can be reproduced.
    std::mt19937_64 random(11);
    for (int i = 0; i < 1'000'000; ++i) {
        std::string text;
        // Each text has 1 to 20 digits.
        const int digits = 1 + static_cast<int>(random() % 20);
        // The point value ranges from 0 to digits + 1. The loop writes the point only when d
        // reaches it, so values digits and digits + 1 give a whole number. For example, with 3
        // digits a point of 3 or 4 gives text like "725", while a point of 0 gives ".725".
        const int point = static_cast<int>(random() % (digits + 2));
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        // One text in eight gets an exponent from -20 to 19. The exponent never goes past the
        // digits, so every text stays a valid decimal.
        if (random() % 8 == 0)
            text += "e" + std::to_string(static_cast<int>(random() % 40) - 20);
        double expected = 0.0;
        // from_chars serves as the reference for the correctly rounded double. Its error result is
        // not checked because every text built above is a well-formed decimal within range.
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const auto value = parse_real_number(text);
        ASSERT_TRUE(value.has_value()) << text;
        // Bits are compared so that the sign of zero and the last binary digit must both match the
        // reference.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(expected)) << text;
    }
}

// Only the ends are trimmed: the inner blank of "x y" stays. The vertical tab and form feed count
// as white space too. A cell that is all blanks, or empty, trims to an empty string.
TEST(TrimWhiteSpace, RemovesBlanksTabsAndBreaksAtBothEndsOnly)
{
    EXPECT_EQ(trim_white_space(" 1.2.0 "), "1.2.0");
    EXPECT_EQ(trim_white_space("\t\r\n\v\f x y \n"), "x y");
    EXPECT_EQ(trim_white_space("   "), "");
    EXPECT_EQ(trim_white_space(""), "");
}

}  // namespace
}  // namespace zarvo
