/*
 * Turns a log cell's text into a double: white space and sign go first, then either a decimal
 * number is split into its digits, point and exponent, or one of the words nan, inf and infinity
 * is matched. Short numbers without an exponent come from one exact division; the rest go to
 * decimal_to_double. When that gives no value, the position of the first nonzero digit picks
 * infinity or zero.
 */
#include "Data/log_cells.h"

#include "Data/decimal_number.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zarvo {
namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool equals_ignoring_case(std::string_view text, std::string_view lower_word)
{
    if (text.size() != lower_word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only ASCII A to Z is lowered; lower_word is compared as given, so it must already be
        // lower case.
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower_word[i])
            return false;
    }
    return true;
}

// The parts of an unsigned decimal number: digits with an optional point and
// fraction (one digit at least), then an optional exponent.
struct Decimal {
    std::uint64_t digits = 0;  // meaningful for up to 19 digits
    int digit_count = 0;
    int fraction_digits = 0;
    bool has_exponent = false;
};

std::optional<Decimal> read_decimal(std::string_view text)
{
    Decimal number;
    std::size_t at = 0;
    bool after_point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        // A second point ends the scan like any other character, and the exponent check below then
        // rejects it: "1.2.3" gives nothing.
        if (c == '.' && !after_point) {
            after_point = true;
        } else if (is_digit(c)) {
            // Past 19 digits this wraps; to_double uses digits only for 15 digits or fewer.
            number.digits = number.digits * 10 + static_cast<std::uint64_t>(c - '0');
            ++number.digit_count;
            number.fraction_digits += after_point ? 1 : 0;
        } else {
            break;
        }
    }
    // A lone "." gives nothing, while ".5" and "5." are accepted.
    if (number.digit_count == 0)
        return std::nullopt;
    if (at == text.size())
        return number;
    if (text[at] != 'e' && text[at] != 'E')
        return std::nullopt;
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    // An exponent needs digits and nothing after them: "1e", "1e+" and "1e5x" give nothing.
    // Trailing white space is already gone.
    if (at == text.size() || !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), is_digit))
        return std::nullopt;
    number.has_exponent = true;
    return number;
}

// For a number whose double is out of range: true when it is too large,
// false when too small. Decided by the position of its first nonzero digit.
bool is_too_large(std::string_view number)
{
    const std::size_t exponent_at = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, exponent_at);
    long long exponent = 0;
    if (exponent_at != std::string_view::npos) {
        std::string_view digits = number.substr(exponent_at + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
            digits.remove_prefix(1);
        for (const char c : digits)
            exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
        if (negative)
            exponent = -exponent;
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    // All zeros: the value is zero, never too large.
    if (first == std::string_view::npos)
        return false;
    // The power of ten of the first nonzero digit: "123.4" gives 2, "0.05" gives -2; with "e400",
    // 2 + 400 > 0 means too large.
    const long long position = first < point ? static_cast<long long>(point - first) - 1
                                             : -static_cast<long long>(first - point);
    return position + exponent > 0;
}

double to_double(std::string_view text, const Decimal& number)
{
    // Up to 15 digits and no exponent: digits and power of ten are both exact
    // doubles, so one division rounds correctly.
    static constexpr double powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (!number.has_exponent && number.digit_count <= 15)
        return static_cast<double>(number.digits) / powers_of_ten[number.fraction_digits];
    if (const auto value = decimal_to_double(text))
        return *value;
    return is_too_large(text) ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

std::optional<double> parse_real_number(std::string_view cell)
{
    std::string_view text = cell;
    const bool negative = take_sign(text);
    if (text.empty())
        return std::nullopt;
    double value = 0.0;
    if (is_digit(text.front()) || text.front() == '.') {
        const auto number = read_decimal(text);
        if (!number)
            return std::nullopt;
        value = to_double(text, *number);
    } else if (equals_ignoring_case(text, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
    } else if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
        value = std::numeric_limits<double>::infinity();
    } else {
        return std::nullopt;
    }
    // The sign is applied after conversion, so "-0" gives negative zero.
    return negative ? -value : value;
}

}  // namespace zarvo
