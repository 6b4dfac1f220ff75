#include "capture/platform_clock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture/platform_notice.h"
#include "capture/port_input_factory.h"

namespace ltr {

namespace {

timespec monotonicNow() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

bool anyFileInput() {
  for (int n = 1; n <= 4; ++n)
    if (isFileInputValue(portInputValue(n))) return true;
  return false;
}

}  // namespace

bool parsePace(const char* text, Pace& pace) {
  if (text == nullptr || *text == '\0' || std::strcmp(text, "real") == 0) {
    pace = Pace::real;
    return true;
  }
  if (std::strcmp(text, "fast") == 0) {
    pace = Pace::fast;
    return true;
  }
  return false;
}

bool parseStartTime(const char* text, std::int64_t& seconds) {
  if (text == nullptr || *text == '\0') {
    seconds = static_cast<std::int64_t>(std::time(nullptr));
    return true;
  }
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < 0) return false;
  seconds = v;
  return true;
}

PlatformClock PlatformClock::fromEnvironment() {
  Pace pace = Pace::real;
  const char* p = std::getenv("TRACKPACE");
  if (!parsePace(p, pace))
    platformNotice(std::string("TRACKPACE=") + p + ": expected real or fast; using real");
  std::int64_t start = 0;
  const char* s = std::getenv("TRACKSTARTTIME");
  if (!parseStartTime(s, start)) {
    platformNotice(std::string("TRACKSTARTTIME=") + s +
                   ": expected seconds since 1970; using the time now");
    parseStartTime(nullptr, start);
  }
  if (pace == Pace::fast && !anyFileInput()) pace = Pace::real;
  return PlatformClock(pace, start);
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
PlatformClock*& clockSlot() {
  static PlatformClock* clock = new PlatformClock(PlatformClock::fromEnvironment());
  return clock;
}
}  // namespace

PlatformClock& platformClock() { return *clockSlot(); }

void reloadPlatformClock() {
  PlatformClock* old = clockSlot();
  clockSlot() = new PlatformClock(PlatformClock::fromEnvironment());
  delete old;
}

}  // namespace ltr
