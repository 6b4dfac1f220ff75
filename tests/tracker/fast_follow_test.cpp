// Fast following on the site model, for each protocol: a call ends at its
// own unkey and the receiver is steered in the burst that changed a call;
// switched off, the same bursts leave the calls to age as they do by default.
#include <gtest/gtest.h>

#include <string>

#include "tests/tracker/site_fixture.h"

namespace ltr {
namespace {

using testing::systemFileWithChannels;
using testing::writeFile;

enum class Site { regular, multiNet, passport };

constexpr std::uint16_t kFire = 0x030A, kRoads = 0x0507;

class FastFollow : public testing::SiteFixture, public ::testing::WithParamInterface<Site> {
 protected:
  // A confirmed site of the protocol, with 5 channels of known frequency.
  void confirmSite() {
    switch (GetParam()) {
      case Site::regular:
        writeFile("0001Sys.txt", systemFileWithChannels(5));
        startTracker();
        regular(1, 1, 1, 255, 2, 5);
        break;
      case Site::multiNet:
        writeFile("5a35Sys.txt", systemFileWithChannels(5));
        startTracker();
        learnMultiNet({0x35, 0x5A});
        multiNet({0, 1, 1, 255, 1, 0x1FFF, 0}, 5);
        break;
      case Site::passport:
        writeFile("1022Sys.txt", systemFileWithChannels(5));
        startTracker();
        passport({1, 0x701, 0x22, 0x0000, 1, 0}, 0, 5);
        break;
    }
    ASSERT_FALSE(tracker->onPlaceholder());
  }
  void call(unsigned lcn, std::uint16_t id) {
    const unsigned home = id >> 8, group = id & 0xFFu;
    switch (GetParam()) {
      case Site::regular: regular(1, lcn, home, group, 2); break;
      case Site::multiNet: multiNet({0, lcn, home, group, 2, 300, 0}); break;
      case Site::passport: passport({1, lcn, 0x22, id, 0, 2}); break;
    }
  }
  // The unkey that names the channel and the group whose call ended.
  void unkey(unsigned lcn, std::uint16_t id) {
    const unsigned home = id >> 8, group = id & 0xFFu;
    switch (GetParam()) {
      case Site::regular: regular(1, 31, home, group, lcn); break;
      case Site::multiNet: multiNet({0, 1021, home, group, lcn, 300, 0}); break;
      case Site::passport: passport({1, 2047, 0x22, id, 1, lcn}); break;
    }
  }
  frequencyAssignment& channel(int lcn) { return sys().channels[lcn - 1]; }
};

TEST_P(FastFollow, TheFirstBurstTunesAndTheCallsOwnUnkeyHandsTheReceiverOn) {
  switches.fastFollow = 1;
  switches.delayTicks = 0;
  confirmSite();
  call(3, kFire);
  EXPECT_EQ(tunedLcn(), 3);
  call(5, kRoads);  // as good, not better: the receiver stays
  EXPECT_EQ(tunedLcn(), 3);
  unkey(3, kRoads);  // names another group: not this call's end
  EXPECT_EQ(channel(3).state, kChannelActive);
  EXPECT_EQ(tunedLcn(), 3);
  unkey(3, kFire);
  EXPECT_EQ(channel(3).state, kChannelIdle);
  EXPECT_EQ(tunedLcn(), 5);
  EXPECT_EQ(channel(5).state, kChannelActive);
}

TEST_P(FastFollow, SwitchedOffTheUnkeyEndsNothingAndCallsWaitForAnUpdate) {
  confirmSite();
  call(3, kFire);
  EXPECT_EQ(tunedLcn(), 0);  // no update has run on the new call yet
  tick();
  EXPECT_EQ(tunedLcn(), 3);
  call(5, kRoads);
  unkey(3, kFire);
  tick();
  EXPECT_EQ(channel(3).state, kChannelActive);
  EXPECT_EQ(tunedLcn(), 3);
}

TEST_P(FastFollow, AfterTheUnkeyTheReceiverStaysThroughTheHangTimeAndLeavesAsItEnds) {
  switches.fastFollow = 1;
  confirmSite();
  call(3, kFire);
  call(5, kRoads);
  unkey(3, kFire);
  const std::uint32_t unkeyTick = clock.nowTicks;
  EXPECT_EQ(channel(3).state, kChannelHang);
  unkey(3, kFire);  // the second unkey frame does not restart the hang time
  // Roads keeps talking, the loop updating wherever an ageing falls due;
  // Fire's hang time runs out 14 + 1 ticks after its unkey.
  for (std::uint32_t t = 1; t <= kHangTimeTicks; ++t) {
    clock.nowTicks = unkeyTick + t;
    call(5, kRoads);
    if (sys().callAgeingDue(clock.nowTicks)) sys().update();
    EXPECT_EQ(channel(3).state, kChannelHang) << t;
    EXPECT_EQ(tunedLcn(), 3) << t;
  }
  clock.nowTicks = unkeyTick + kHangTimeTicks + 1;
  EXPECT_TRUE(sys().callAgeingDue(clock.nowTicks));
  sys().update();
  EXPECT_EQ(channel(3).state, kChannelIdle);
  EXPECT_EQ(tunedLcn(), 5);  // in the same update, not the next
  EXPECT_FALSE(sys().callAgeingDue(clock.nowTicks));
}

INSTANTIATE_TEST_SUITE_P(Protocols, FastFollow,
                         ::testing::Values(Site::regular, Site::multiNet, Site::passport),
                         [](const ::testing::TestParamInfo<Site>& i) {
                           switch (i.param) {
                             case Site::regular: return std::string("regular");
                             case Site::multiNet: return std::string("multiNet");
                             case Site::passport: return std::string("passport");
                           }
                           return std::string();
                         });

class FastFollowRegular : public testing::SiteFixture {};

// A repeater's own channel with group 255 (the unkey, or idle) has no call.
TEST_F(FastFollowRegular, GroupTwoFiftyFiveOnTheCallsChannelEndsIt) {
  switches.fastFollow = 1;
  switches.delayTicks = 0;
  writeFile("0001Sys.txt", systemFileWithChannels(5));
  startTracker();
  regular(1, 1, 1, 255, 2, 5);
  for (const unsigned free : {0u, 3u}) {
    SCOPED_TRACE(free);
    regular(1, 3, 3, 10, 2);
    ASSERT_EQ(tunedLcn(), 3);
    regular(1, 3, 3, 255, free);
    EXPECT_EQ(sys().channels[2].state, kChannelIdle);
    EXPECT_EQ(tunedLcn(), 0);
  }
}

// The letter is written where fast following is in play, so a site's file
// keeps the user's choice against the start-up default.
TEST(FastFollowLetters, TheOptionsLetterIsReadAndWrittenOnlyWhereInPlay) {
  TrackerSwitches s;
  EXPECT_STREQ(s.optionLetters().data(), "nVDf");
  s.applyOptionLetters("U", 7);
  EXPECT_EQ(s.fastFollow, 1);
  EXPECT_STREQ(s.optionLetters().data(), "nVDfU");
  s.startFastFollow(true);
  s.applyOptionLetters("nVdfu", 7);
  EXPECT_EQ(s.fastFollow, 0);
  EXPECT_STREQ(s.optionLetters().data(), "nVdfu");
}

}  // namespace
}  // namespace ltr
