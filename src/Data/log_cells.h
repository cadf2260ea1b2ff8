#pragma once
// The forms a cell of a performance log may take. A cell is UTF-8 text; white
// space is blanks, tabs, line breaks, vertical tabs and form feeds.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zarvo {

inline bool is_white_space(char c);

// `text` without white space at either end.
inline std::string_view trim_white_space(std::string_view text);

// Drops white space at either end and a leading "+" or "-"; true when the
// sign was "-".
inline bool take_sign(std::string_view& cell);

// Decimal digits with an optional "+" or "-", white space allowed around
// them. Nothing for any other form and for values outside 64 bits.
inline std::optional<std::int64_t> parse_whole_number(std::string_view cell);

// An optional sign, then digits with an optional decimal point and fraction
// (at least one digit in all) and an optional exponent, or one of the words
// nan, inf and infinity in any letter case; white space allowed around it.
// The value is the double nearest to the text (so 1e400 is infinite), not
// yet rounded. Nothing for any other form, hexadecimal included.
std::optional<double> parse_real_number(std::string_view cell);

// Defined here so that the parser, which calls them for every cell, can
// inline them.

bool is_white_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim_white_space(std::string_view text)
{
    while (!text.empty() && is_white_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_white_space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool take_sign(std::string_view& cell)
{
    cell = trim_white_space(cell);
    const bool negative = !cell.empty() && cell.front() == '-';
    if (!cell.empty() && (cell.front() == '+' || negative))
        cell.remove_prefix(1);
    return negative;
}

std::optional<std::int64_t> parse_whole_number(std::string_view cell)
{
    std::string_view text = cell;
    const bool negative = take_sign(text);
    if (text.empty())
        return std::nullopt;
    // Up to 18 digits cannot leave 64 bits; only longer runs check each step.
    const bool may_overflow = text.size() > 18;
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        const std::uint64_t digit = static_cast<unsigned char>(c) - std::uint64_t{'0'};
        if (digit > 9)
            return std::nullopt;
        if (may_overflow && magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

}  // namespace zarvo
