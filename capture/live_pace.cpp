#include "capture/live_pace.h"

#include <ctime>

#include "capture/platform_clock.h"
#include "slicer/timer_rate.h"

namespace ltr {

namespace {

// A live source's sample clock may run a little fast against ours (sound
// cards and SDR dongles are within about 100 ppm): it may run this far ahead
// (1 in 2000, 500 ppm) rather than back up in its pipe. A pipe fed from a
// file plays that much fast, too little to see.
constexpr std::uint64_t kLiveLeadDivisor = 2000;
// A source that stalled longer than this is not caught up in one rush (which
// would flood the ring): its time base moves on with the wall clock.
constexpr std::uint64_t kMaxLagCounts = 2 * kTimerCountsPerSecond;

}  // namespace

void LivePace::hold(std::uint64_t taken, bool pipe, const std::atomic<bool>& stopping) {
  const PlatformClock& clock = platformClock();
  std::uint64_t due = base_ + taken;
  if (pipe) {
    const std::uint64_t now = clock.counts();
    if (due + kMaxLagCounts < now) {
      base_ += now - kMaxLagCounts - due;
      due = now - kMaxLagCounts;
    }
    due -= taken / kLiveLeadDivisor;
  }
  const timespec at = clock.monotonicAt(due);
  while (!stopping && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
  }
}

}  // namespace ltr
