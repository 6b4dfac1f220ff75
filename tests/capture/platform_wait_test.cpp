// The real-pace wait of the main loops: an edge signalled by a capture
// thread or a readable terminal ends it, each edge is reported once, and a
// changed terminal descriptor is watched in place of the old one.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "capture/interrupt_capture.h"
#include "capture/platform_clock.h"
#include "capture/platform_wait.h"
#include "console/stop_request.h"
#include "tests/capture/capture_fixture.h"

namespace ltr {
namespace {

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~Pipe() {
    ::close(fd[0]);
    ::close(fd[1]);
  }
  void put() { EXPECT_EQ(::write(fd[1], "k", 1), 1); }
  void take() {
    char c = 0;
    EXPECT_EQ(::read(fd[0], &c, 1), 1);
  }
  int fd[2] = {-1, -1};
};

TEST(RealPaceWait, EdgesAndKeysEndTheWait) {
  configurePlatformClock(CaptureSettings{});
  ASSERT_EQ(platformClock().pace(), Pace::real);
  while (waitForActivity(-1, 0) != 0) {
  }
  signalActivity();
  signalActivity();
  EXPECT_EQ(waitForActivity(-1, 10000), kActivityEdge);
  EXPECT_EQ(waitForActivity(-1, 0), 0) << "both edges reported by one wake";
  signalActivity();
  EXPECT_EQ(waitForActivity(-1, 10000), kActivityEdge) << "a later edge wakes again";

  Pipe a, b;
  EXPECT_EQ(waitForActivity(a.fd[0], 0), 0);
  a.put();
  EXPECT_EQ(waitForActivity(a.fd[0], 10000), kActivityKey);
  EXPECT_EQ(waitForActivity(a.fd[0], 0), kActivityKey) << "a key waits until it is read";
  a.take();
  EXPECT_EQ(waitForActivity(a.fd[0], 0), 0);
  a.put();
  EXPECT_EQ(waitForActivity(b.fd[0], 0), 0) << "the old terminal is no longer watched";
  b.put();
  signalActivity();
  EXPECT_EQ(waitForActivity(b.fd[0], 10000), kActivityKey | kActivityEdge);
  EXPECT_EQ(waitForActivity(-1, 0), 0) << "no terminal at all";
}

// keyAvailable's wait: until the next tick when nothing else comes, not at
// all while the main loop's reader lags the ring.
TEST(RealPaceWait, UntilDueSleepsToTheNextTickUnlessSamplesWait) {
  using Clock = std::chrono::steady_clock;
  configurePlatformClock(test::noDeviceSettings());
  const PlatformClock& clock = platformClock();
  const std::uint64_t tick = clock.milliseconds() / kMillisecondsPerTick;
  int calls = 0;
  while (clock.milliseconds() / kMillisecondsPerTick == tick && calls < 10) {
    waitForActivity(-1, kWaitUntilDue);  // an edge left by another test ends one early
    ++calls;
  }
  EXPECT_LE(calls, 3) << "woke before the tick was due";

  EdgeRing& ring = edgeRing();
  std::uint32_t reader = ring.edgesSoFar();
  ring.append(true, 0);
  setWaitReader(&reader);
  const auto start = Clock::now();
  for (int i = 0; i < 20; ++i) waitForActivity(-1, kWaitUntilDue);
  const auto lagging = Clock::now() - start;
  setWaitReader(nullptr);
  EXPECT_LT(lagging, std::chrono::milliseconds(20 * kMillisecondsPerTick / 2)) << "slept while a sample waited";
}

// A played change is taken on a 10 ms grid, never before its time, and
// always before the tick that follows its time.
TEST(RealPaceWait, PlayedChangesOnTheGridButBeforeTheirTick) {
  struct Case {
    std::uint64_t due, taken;
  };
  const Case cases[] = {
      {0, 0},     {1, 10},    {10, 10},   {11, 20},   {129, 130},  // the grid
      {131, 140}, {135, 140}, {141, 142}, {142, 142},             // tick 1 begins at 143
      {143, 150}, {285, 285}, {286, 290},                         // tick 2 begins at 286
  };
  for (const Case& c : cases) EXPECT_EQ(playbackStepMs(c.due), c.taken) << c.due;
}

// Busy for about `us` microseconds: a sleep would not land this finely.
void spinFor(int us) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
  while (std::chrono::steady_clock::now() < end) {
  }
}

extern "C" void noteStop(int signal) { noteStopRequest(signal); }

// A termination signal that lands anywhere around the wait (before it has
// begun, inside it, as it returns) ends it at once, and every wait after it.
TEST(RealPaceWait, SignalAnywhereAroundTheWaitEndsItAtOnce) {
  using Clock = std::chrono::steady_clock;
  configurePlatformClock(test::noDeviceSettings());
  prepareStopRequest();
  struct sigaction sa = {}, old = {};
  sa.sa_handler = noteStop;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGTERM, &sa, &old), 0);
  const pthread_t waiter = pthread_self();
  constexpr int kLongMs = 5000;
  int late = -1;
  for (int i = 0; i < 300 && late < 0; ++i) {
    clearStopRequest();
    std::atomic<bool> go{false};
    std::thread sender([&] {
      while (!go) std::this_thread::yield();
      spinFor((i * 53) % 300);
      pthread_kill(waiter, SIGTERM);
    });
    const auto start = Clock::now();
    go = true;
    // Both sides wait a different while each round, so the signal lands
    // before the wait has begun as often as inside it.
    spinFor((i * 31) % 300);
    int bits = 0;
    while ((bits & kActivityStop) == 0 && Clock::now() - start < std::chrono::milliseconds(kLongMs))
      bits = waitForActivity(-1, kLongMs);  // an edge left by another test ends one wait early
    if (Clock::now() - start > std::chrono::milliseconds(kLongMs / 2)) late = i;
    sender.join();
    const auto again = Clock::now();
    EXPECT_NE(waitForActivity(-1, kLongMs) & kActivityStop, 0);
    if (Clock::now() - again > std::chrono::milliseconds(kLongMs / 2)) late = i;
  }
  clearStopRequest();
  sigaction(SIGTERM, &old, nullptr);
  EXPECT_EQ(late, -1) << "the wait slept through the signal";
}

}  // namespace
}  // namespace ltr
