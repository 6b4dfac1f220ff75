// The one clock behind the emulated timer, the BIOS tick, the millisecond
// clock (nowTicks) and calendar seconds.
//
// Real pace (the default): timer counts follow the monotonic clock from the
// moment the clock was created; calendar seconds are the wall clock's.
// Fast pace (asked for, and some port has a file input, edges: or audio:):
// time is virtual, starts at 0 and moves only when the file inputs deliver
// a change (platform_wait.h); calendar seconds are the configured start
// plus the virtual time. Fast pace with no file input runs at real pace.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

#include "capture/capture_settings.h"
#include "slicer/timer_rate.h"

namespace ltr {

class PlatformClock {
 public:
  // Says the settings' notices; fast pace only with a file input.
  static PlatformClock fromSettings(const CaptureSettings& settings);
  PlatformClock(Pace pace, std::int64_t startSeconds);

  Pace pace() const { return pace_; }

  // Timer counts since start.
  std::uint64_t counts() const;
  // Milliseconds since start (nowTicks is this / 143).
  std::uint64_t milliseconds() const { return counts() * 1000 / kTimerCountsPerSecond; }
  // Seconds since 1970.
  std::int64_t calendarSeconds() const;
  // Milliseconds since 1970, on the same time line as calendarSeconds.
  std::int64_t calendarMilliseconds() const;

  // Real pace: the counts of a CLOCK_MONOTONIC time point, and back.
  std::uint64_t countsAt(const timespec& monotonic) const;
  timespec monotonicAt(std::uint64_t counts) const;

  // Fast pace: moves virtual time forward (never back).
  void advanceTo(std::uint64_t counts);

 private:
  Pace pace_;
  std::int64_t startSeconds_;
  timespec start_{};
  std::atomic<std::uint64_t> virtual_{0};
};

// The program's clock: real pace from the first use until configured.
PlatformClock& platformClock();
// Makes the clock afresh from the settings; only while no input runs.
void configurePlatformClock(const CaptureSettings& settings);

}  // namespace ltr
