#include "capture/platform_clock.h"

#include <string>

#include "capture/platform_notice.h"

namespace ltr {

namespace {

timespec monotonicNow() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

}  // namespace

PlatformClock PlatformClock::fromSettings(const CaptureSettings& settings) {
  for (const std::string& n : settings.notices) platformNotice(n);
  return PlatformClock(settings.effectivePace(), settings.startSeconds);
}

PlatformClock::PlatformClock(Pace pace, std::int64_t startSeconds)
    : pace_(pace), startSeconds_(startSeconds), start_(monotonicNow()) {}

std::uint64_t PlatformClock::counts() const {
  if (pace_ == Pace::fast) return virtual_.load(std::memory_order_acquire);
  return countsAt(monotonicNow());
}

std::int64_t PlatformClock::calendarSeconds() const {
  if (pace_ == Pace::fast)
    return startSeconds_ + static_cast<std::int64_t>(counts() / kTimerCountsPerSecond);
  return static_cast<std::int64_t>(std::time(nullptr));
}

std::int64_t PlatformClock::calendarMilliseconds() const {
  if (pace_ == Pace::fast)
    return startSeconds_ * 1000 + static_cast<std::int64_t>(counts() * 1000 / kTimerCountsPerSecond);
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::uint64_t PlatformClock::countsAt(const timespec& t) const {
  const std::int64_t ns = (static_cast<std::int64_t>(t.tv_sec) - start_.tv_sec) * 1000000000LL +
                          (t.tv_nsec - start_.tv_nsec);
  if (ns <= 0) return 0;
  const auto u = static_cast<std::uint64_t>(ns);
  return (u / 1000000000u) * kTimerCountsPerSecond +
         (u % 1000000000u) * kTimerCountsPerSecond / 1000000000u;
}

timespec PlatformClock::monotonicAt(std::uint64_t c) const {
  const std::uint64_t rem = c % kTimerCountsPerSecond;
  const std::uint64_t ns = (rem * 1000000000u + kTimerCountsPerSecond - 1) / kTimerCountsPerSecond;
  timespec t = start_;
  const auto total = static_cast<std::int64_t>(t.tv_nsec) + static_cast<std::int64_t>(ns);
  t.tv_sec += static_cast<time_t>(c / kTimerCountsPerSecond) + static_cast<time_t>(total / 1000000000);
  t.tv_nsec = static_cast<long>(total % 1000000000);
  return t;
}

void PlatformClock::advanceTo(std::uint64_t c) {
  std::uint64_t now = virtual_.load(std::memory_order_relaxed);
  while (c > now && !virtual_.compare_exchange_weak(now, c, std::memory_order_acq_rel)) {
  }
}

namespace {
// Until the program configures it: real pace, calendar from now.
PlatformClock*& clockSlot() {
  static PlatformClock* clock = new PlatformClock(Pace::real, static_cast<std::int64_t>(std::time(nullptr)));
  return clock;
}
}  // namespace

PlatformClock& platformClock() { return *clockSlot(); }

void configurePlatformClock(const CaptureSettings& settings) {
  PlatformClock* old = clockSlot();
  clockSlot() = new PlatformClock(PlatformClock::fromSettings(settings));
  delete old;
}

}  // namespace ltr
