// The real-pace wait of the main loops: an edge signalled by a capture
// thread or a readable terminal ends it, each edge is reported once, and a
// changed terminal descriptor is watched in place of the old one.
#include <gtest/gtest.h>
#include <unistd.h>

#include "capture/platform_clock.h"
#include "capture/platform_wait.h"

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

}  // namespace
}  // namespace ltr
