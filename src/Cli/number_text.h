#pragma once
// Numbers as the command line writes them: the same in every locale.

#include <charconv>
#include <string>

namespace zarvo::cli {

// The shortest text that reads back as the same double: 68, 18.9, -0.5.
inline std::string number_text(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value + 0.0);
    return std::string(buffer, result.ptr);
}

}  // namespace zarvo::cli
