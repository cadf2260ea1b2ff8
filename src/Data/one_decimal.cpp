#include "Data/one_decimal.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace zarvo {
namespace {

// Below this magnitude value * 10 has an ulp of at most 2^-9, so the error of
// the product can only decide a half-integer product, never cross one.
constexpr double fast_limit = 0x1p40;

}  // namespace

double round_to_one_decimal(double value)
{
    if (!(std::fabs(value) < fast_limit))
        return round_to_one_decimal_exact(value);
    const double scaled = value * 10.0;
    // value * 10 equals scaled + error exactly.
    const double error = std::fma(value, 10.0, -scaled);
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

double round_to_one_decimal_exact(double value)
{
    if (!std::isfinite(value))
        return value;
    // Fixed notation of the largest double needs 309 digits, a sign and ".d".
    char text[330];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    double result = 0.0;
    std::from_chars(text, written.ptr, result);
    return result;
}

}  // namespace zarvo
