// The one clock behind the emulated timer, the BIOS tick, the millisecond
// clock (nowTicks) and calendar seconds.
//
// Real pace (TRACKPACE=real, the default): timer counts follow the monotonic
// clock from the moment the clock was created; calendar seconds are the
// wall clock's.
// Fast pace (TRACKPACE=fast, and some TRACKCOMn names a file input, edges:
// or audio:): time is virtual, starts at 0 and moves only when the file
// inputs deliver a change (platform_wait.h); calendar seconds are
// TRACKSTARTTIME (default: the real time at start) plus the virtual time.
// Fast pace with no file input runs at real pace.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

namespace ltr {

constexpr std::uint64_t kTimerCountsPerSecond = 1193182;

enum class Pace { real, fast };

class PlatformClock {
 public:
  // Reads TRACKPACE, TRACKSTARTTIME and TRACKCOM1..4 once.
  static PlatformClock fromEnvironment();
  PlatformClock(Pace pace, std::int64_t startSeconds);

  Pace pace() const { return pace_; }

  // Timer counts since start.
  std::uint64_t counts() const;
  // Milliseconds since start (nowTicks is this / 143).
  std::uint64_t milliseconds() const { return counts() * 1000 / kTimerCountsPerSecond; }
  // Seconds since 1970.
  std::int64_t calendarSeconds() const;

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

// The program's clock, made from the environment at first use (after the
// TRACKENV file has been read into the environment).
PlatformClock& platformClock();
// Makes the clock afresh from the environment; only while no input runs
// (tests of both paces in one process).
void reloadPlatformClock();

// TRACKPACE / TRACKSTARTTIME parsing; false (with a reason) on a bad value.
bool parsePace(const char* text, Pace& pace);
bool parseStartTime(const char* text, std::int64_t& seconds);

}  // namespace ltr
