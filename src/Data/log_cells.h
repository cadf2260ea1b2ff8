#pragma once
// The forms a cell of a performance log may take. A cell is UTF-8 text; white
// space is blanks, tabs, line breaks, vertical tabs and form feeds.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zarvo {

bool is_white_space(char c);

// `text` without white space at either end.
std::string_view trim_white_space(std::string_view text);

// Decimal digits with an optional "+" or "-", white space allowed around
// them. Nothing for any other form and for values outside 64 bits.
std::optional<std::int64_t> parse_whole_number(std::string_view cell);

// An optional sign, then digits with an optional decimal point and fraction
// (at least one digit in all) and an optional exponent, or one of the words
// nan, inf and infinity in any letter case; white space allowed around it.
// The value is the double nearest to the text (so 1e400 is infinite), not
// yet rounded. Nothing for any other form, hexadecimal included.
std::optional<double> parse_real_number(std::string_view cell);

}  // namespace zarvo
