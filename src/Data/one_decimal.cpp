#include "Data/one_decimal.h"

#include <charconv>
#include <system_error>

namespace zarvo {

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
