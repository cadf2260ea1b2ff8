#pragma once
// Aligned columns of the command line's text output.

#include <cstddef>
#include <string>

namespace zarvo::cli {

// `text` filled with blanks to `width`, on the right or (`right`) the left;
// longer text stays whole.
inline std::string padded(std::string text, std::size_t width, bool right = false)
{
    if (text.size() >= width)
        return text;
    const std::string fill(width - text.size(), ' ');
    return right ? fill + text : text + fill;
}

}  // namespace zarvo::cli
