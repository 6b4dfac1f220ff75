// The wait driving an SDR site input at fast pace: a block only onto
// drained rings, the clock at the block's end, a line still only up to the
// last block delivered, and the end once the last block is in.
#include <gtest/gtest.h>

#include <vector>

#include "capture/platform_clock.h"
#include "capture/platform_wait.h"
#include "tests/capture/capture_fixture.h"
#include "tests/support/fake_site_input.h"

namespace ltr {
namespace {

constexpr std::uint64_t kBlock = 10000;

class FastSiteWait : public testing::Test {
 protected:
  void SetUp() override {
    CaptureSettings s = test::noDeviceSettings();
    s.pace = Pace::fast;
    s.portInputs[0] = "iq:site.cu8";
    configurePlatformClock(s);
    ASSERT_EQ(platformClock().pace(), Pace::fast);
  }
  void TearDown() override {
    setWaitSiteInput(nullptr);
    setWaitReader(nullptr);
    setWaitDeadline(0);
    configurePlatformClock(test::noDeviceSettings());
  }
};

std::vector<FakeChannel> twoChannels() {
  FakeChannel a{851.0125e6, {{1000, true}, {5000, false}, {15000, true}, {52000, false}}};
  FakeChannel b{851.0375e6, {{12000, true}, {13000, false}, {700000, true}}};
  return {a, b};
}

TEST_F(FastSiteWait, OneBlockAtATimeOntoDrainedRingsAndTheEndAfterTheLast) {
  FakeSiteInput site(twoChannels(), kBlock);
  std::uint32_t readers[2] = {0, 0};
  setWaitSiteInput(&site);
  setWaitReader(readers);

  waitForActivity(-1, 1);
  EXPECT_EQ(site.blocksDelivered(), 1u);
  EXPECT_EQ(platformClock().counts(), kBlock);
  EXPECT_EQ(site.ring(0).edgesSoFar(), 2u);
  // Not drained: the next block waits, however often the loop looks.
  for (int i = 0; i < 5; ++i) waitForActivity(-1, 1);
  EXPECT_EQ(site.blocksDelivered(), 1u);

  // The first edge's interval runs from the ring's start; the times from it on.
  std::vector<std::uint64_t> seen[2];
  std::uint64_t at[2] = {1000, 12000};
  bool first[2] = {true, true};
  for (int guard = 0; guard < 100000 && !inputFinished(); ++guard) {
    for (int c = 0; c < 2; ++c)
      while (!site.ring(static_cast<std::size_t>(c)).empty(readers[c])) {
        const std::uint32_t interval = edgeInterval(site.ring(static_cast<std::size_t>(c)).take(readers[c]));
        if (!first[c]) at[c] += interval;
        first[c] = false;
        seen[c].push_back(at[c]);
        // Every edge is in before the clock has passed its block's end.
        EXPECT_LE(at[c], heardUntil());
      }
    waitForActivity(-1, 1);
  }
  ASSERT_TRUE(inputFinished());
  EXPECT_EQ(seen[0], (std::vector<std::uint64_t>{1000, 5000, 15000, 52000}));
  EXPECT_EQ(seen[1], (std::vector<std::uint64_t>{12000, 13000, 700000}));
  // Quiet stretches longer than a tick moved the clock through each tick.
  EXPECT_GE(platformClock().counts(), 700000u);
}

TEST_F(FastSiteWait, ALineIsStillOnlyUpToTheLastBlockDelivered) {
  FakeSiteInput site(twoChannels(), kBlock);
  std::uint32_t readers[2] = {0, 0};
  setWaitSiteInput(&site);
  setWaitReader(readers);
  waitForActivity(-1, 1);
  for (int c = 0; c < 2; ++c) site.ring(static_cast<std::size_t>(c)).discardPending(readers[c]);
  // A frame in flight wants a look well beyond the next block: the clock
  // may get there first, but what lies between is not heard yet.
  setWaitDeadline(kBlock + kBlock / 2);
  waitForActivity(-1, 1);
  EXPECT_EQ(platformClock().counts(), kBlock + kBlock / 2);
  EXPECT_EQ(heardUntil(), kBlock);
  EXPECT_FALSE(inputFinished());
  setWaitDeadline(0);
  waitForActivity(-1, 1);
  EXPECT_EQ(site.blocksDelivered(), 2u);
  EXPECT_EQ(heardUntil(), 2 * kBlock);
}

}  // namespace
}  // namespace ltr
