/*
 * Formats sample values as label text; a real temperature is written in fixed notation, and a
 * finite whole result like "45" gets ".0" appended.
 */
#include "value_text.h"

#include <charconv>
#include <cmath>

namespace zarvo {

std::string value_text(std::int64_t value)
{
    return std::to_string(value);
}

std::string value_text(const Temperature& value)
{
    if (!value.is_real)
        return std::to_string(static_cast<std::int64_t>(value.value));
    char text[400];
    const auto end = std::to_chars(text, text + sizeof text, value.value, std::chars_format::fixed).ptr;
    std::string out(text, end);
    if (std::isfinite(value.value) && out.find('.') == std::string::npos)
        out += ".0";
    return out;
}

}  // namespace zarvo
