// The PC interval timer's clock: every time stamp and interval is counted
// in its ticks.
#pragma once

#include <cstdint>

namespace ltr {

inline constexpr std::uint64_t kTimerCountsPerSecond = 1193182;

// The control stream's bit: three samples of 1335 counts.
inline constexpr double kControlBitRate = static_cast<double>(kTimerCountsPerSecond) / 4005.0;

}  // namespace ltr
