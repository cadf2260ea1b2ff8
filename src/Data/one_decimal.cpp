#include "Data/one_decimal.h"

#include "Data/decimal_number.h"

#include <charconv>
#include <string_view>
#include <system_error>

namespace zarvo {

double round_to_one_decimal_exact(double value)
{
    if (!std::isfinite(value))
        return value;
    // Fixed notation of the largest double needs 309 digits, a sign and ".d".
    char text[330];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    std::string_view digits(text, static_cast<std::size_t>(written.ptr - text));
    const bool negative = digits.front() == '-';
    if (negative)
        digits.remove_prefix(1);
    // A tenth of a finite double is always in range.
    const double rounded = decimal_to_double(digits).value_or(0.0);
    return negative ? -rounded : rounded;
}

}  // namespace zarvo
