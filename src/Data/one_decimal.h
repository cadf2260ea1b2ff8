#pragma once
// Rounding of a temperature to one decimal place, judged on the exact value of
// the double with exact ties going to the even digit.

#include <cmath>

namespace zarvo {

// The double nearest to the multiple of 0.1 that is nearest to `value`; an
// exact tie goes to the even last digit (36.25 gives 36.2, and 41.35 gives
// 41.4 because its double lies just above the tie). Not-a-number and the
// infinities stay as they are; the sign of zero is kept (-0.04 gives -0.0).
inline double round_to_one_decimal(double value);

// The same result through exact decimal formatting: slow. It serves values
// outside the fast path's range and is the reference the fast path is
// checked against.
double round_to_one_decimal_exact(double value);

// Inline: the parser rounds two temperatures in every row.
double round_to_one_decimal(double value)
{
    // Below 2^40 value * 10 has an ulp of at most 2^-9, so the error of the
    // product can only decide a half-integer product, never cross one.
    if (!(std::fabs(value) < 0x1p40))
        return round_to_one_decimal_exact(value);
    // value * 10 is exactly 8 * value + 2 * value, both exact; the sum's
    // rounding error is then exact too (Fast2Sum, since |8v| >= |2v|).
    const double eight = value * 8.0;
    const double two = value * 2.0;
    const double scaled = eight + two;
    const double error = two - (scaled - eight);
    // Nearest integer with ties to even, without a library call: at 2^52 the
    // spacing of doubles is 1, so the addition rounds away the fraction.
    double nearest = std::copysign((std::fabs(scaled) + 0x1p52) - 0x1p52, scaled);
    // Exact: a multiple of scaled's ulp between -0.5 and 0.5.
    const double rest = scaled - nearest;
    if (rest == 0.5 && error > 0.0)
        nearest += 1.0;
    else if (rest == -0.5 && error < 0.0)
        nearest -= 1.0;
    // Division is correctly rounded, so this is the double nearest to n / 10.
    return nearest / 10.0;
}

}  // namespace zarvo
