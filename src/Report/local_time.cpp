#include "Report/local_time.h"

#include <cstdio>
#include <ctime>
#include <limits>

namespace zarvo {

std::optional<LocalTime> local_time(std::int64_t seconds)
{
    // Years past 9999 would not fit the text; a stamp that far out is garbage.
    constexpr std::int64_t latest = 253'402'300'799;  // 9999-12-31 23:59:59 UTC
    if (seconds < 0 || seconds > latest || seconds > std::numeric_limits<std::time_t>::max())
        return std::nullopt;
    const auto when = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // The one platform choice of this unit: the thread-safe local time
    // conversion is localtime_s on Windows, localtime_r elsewhere.
#if defined(_WIN32)
    if (localtime_s(&parts, &when) != 0)
        return std::nullopt;
#else
    if (localtime_r(&when, &parts) == nullptr)
        return std::nullopt;
#endif
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                     parts.tm_sec};
}

std::string local_time_text(const LocalTime& time)
{
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
    return text;
}

}  // namespace zarvo
