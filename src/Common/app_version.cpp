/*
 * Checks package names segment by segment and takes the version name out of dumpsys package text,
 * which it reads line by line.
 */
#include "Common/app_version.h"

namespace zarvo {

bool is_package_name(std::string_view name)
{
    // Starts true so that an empty name, a leading dot or two dots in a row are refused: "com.x"
    // ends with the flag false and passes, while "com." ends with it true and fails.
    bool segment_empty = true;
    for (const char c : name) {
        if (c == '.') {
            if (segment_empty)
                return false;
            segment_empty = true;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
            segment_empty = false;
        } else {
            return false;
        }
    }
    return !segment_empty;
}

std::optional<std::string> version_name_of(std::string_view dumpsys)
{
    constexpr std::string_view key = "versionName=";
    while (!dumpsys.empty()) {
        // On the last line, find gives npos, so min takes the rest of the text; the prefix removal
        // below is clamped the same way.
        const std::size_t end = std::min(dumpsys.find('\n'), dumpsys.size());
        std::string_view line = dumpsys.substr(0, end);
        dumpsys.remove_prefix(std::min(end + 1, dumpsys.size()));
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            continue;
        line.remove_prefix(start);
        if (!line.starts_with(key))
            continue;
        line.remove_prefix(key.size());
        // Drops a trailing carriage return and blanks, so a Windows-style line "versionName=1.2"
        // yields "1.2".
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty())
            return std::nullopt;
        return std::string(line);
    }
    return std::nullopt;
}

}  // namespace zarvo
