#pragma once
// Locale-independent conversion of decimal text to a double.

#include <optional>
#include <string_view>

namespace zarvo {

// The double nearest to an unsigned decimal number (digits with an optional
// point and fraction, then an optional exponent) whatever the locale.
// Nothing when the value is out of the range of doubles; the text must
// already have that form.
std::optional<double> decimal_to_double(std::string_view text);

}  // namespace zarvo
