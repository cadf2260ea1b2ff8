#pragma once
// The time one frame may take at a display refresh rate.

#include <optional>

namespace zarvo {

// 1000 / refresh rate, in milliseconds; nothing for a rate of 0 or less (a
// row without the column), which has no budget.
inline std::optional<double> frame_budget_ms(double refresh_rate)
{
    if (!(refresh_rate > 0))
        return std::nullopt;
    return 1000.0 / refresh_rate;
}

}  // namespace zarvo
