#pragma once
// Sample time stamps (seconds since 1970 as the headset writes them) as the
// workstation's local time, written the same in every locale.

#include <cstdint>
#include <optional>
#include <string>

namespace zarvo {

struct LocalTime {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Nothing when the stamp lies outside what the platform can convert.
std::optional<LocalTime> local_time(std::int64_t seconds);

// "2023-11-14 22:13:20".
std::string local_time_text(const LocalTime& time);

}  // namespace zarvo
