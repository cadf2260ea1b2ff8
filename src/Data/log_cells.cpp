#include "Data/log_cells.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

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
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower_word[i])
            return false;
    }
    return true;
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
    if (first == std::string_view::npos)
        return false;
    const long long position = first < point ? static_cast<long long>(point - first) - 1
                                             : -static_cast<long long>(first - point);
    return position + exponent > 0;
}

// The double nearest to a text of digits with at most one decimal point and
// at most 15 digits in all, or nothing for any other text. Digits and power
// of ten are then both exact doubles, so one division rounds correctly.
std::optional<double> short_decimal(std::string_view text)
{
    static constexpr double powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::uint64_t digits = 0;
    int count = 0;
    int fraction = -1;  // digits after the point, -1 before it
    for (const char c : text) {
        if (c == '.' && fraction < 0) {
            fraction = 0;
            continue;
        }
        const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
        if (digit > 9 || ++count > 15)
            return std::nullopt;
        digits = digits * 10 + digit;
        if (fraction >= 0)
            ++fraction;
    }
    if (count == 0)
        return std::nullopt;
    return static_cast<double>(digits) / powers_of_ten[fraction < 0 ? 0 : fraction];
}

}  // namespace

std::optional<double> parse_real_number(std::string_view cell)
{
    std::string_view text = trim_white_space(cell);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    double value = 0.0;
    if (const auto quick = short_decimal(text)) {
        value = *quick;
    } else if (is_digit(text.front()) || text.front() == '.') {
        // The general format reads no hexadecimal, no words and no sign here.
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
        if (stop != end)
            return std::nullopt;
        if (error == std::errc::result_out_of_range)
            value = is_too_large(text) ? std::numeric_limits<double>::infinity() : 0.0;
        else if (error != std::errc())
            return std::nullopt;
    } else if (equals_ignoring_case(text, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
    } else if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
        value = std::numeric_limits<double>::infinity();
    } else {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace zarvo
