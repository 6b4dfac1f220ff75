// Channel timers, in ticks of 143 ms (7 make about one second).
#pragma once

#include <cstdint>

namespace ltr {

constexpr std::uint32_t ticksPerSecond = 7;
// Ticks without activity after which an active call ends.
constexpr std::uint32_t callEndTicks = 3;
// Hang time of a finished call while the delay is on.
constexpr std::uint32_t kHangTimeTicks = 2 * ticksPerSecond;

}  // namespace ltr
