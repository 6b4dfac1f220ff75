// Call following: which channel the receiver is on after each update, in
// search mode (priorities, threshold, equal priorities, hang time, a
// conversation moving) and in hold mode, and the hold operations.
#include <gtest/gtest.h>

#include <string>

#include "designations/designation.h"
#include "site_fixture.h"

namespace ltr {
namespace {

using testing::screenRow;
using testing::systemFileWithChannels;
using testing::writeFile;

class CallFollowing : public testing::SiteFixture {
 protected:
  void SetUp() override {
    SiteFixture::SetUp();
    writeFile("1234Sys.txt", systemFileWithChannels(8));
    startTracker();
  }
  // A group call on lcn (again: the call goes on); priority 0 leaves it unset.
  designation* call(int lcn, std::uint16_t group, std::uint8_t priority) {
    designation* g = sys().findGroup(group);
    g->priority = priority;
    sys().passportCall(static_cast<std::uint16_t>(lcn), group, 0);
    return g;
  }
  void keep(int lcn, std::uint16_t group) { sys().passportCall(static_cast<std::uint16_t>(lcn), group, 0); }
  frequencyAssignment& ch(int lcn) { return sys().channels[lcn - 1]; }
  // The hold texts' 46 columns (Searching clears 49).
  std::string holdLine(int to = 62) { return screenRow(3, 17, to); }
};

TEST_F(CallFollowing, EqualPrioritiesKeepTheEarlierChoiceAndOnlyABetterCallTakesOver) {
  call(5, 0x11, 20);
  call(2, 0x10, 20);
  tick();
  EXPECT_EQ(tunedLcn(), 2);  // the lower table index
  EXPECT_EQ(sys().followedPriority, 20);
  keep(2, 0x10), keep(5, 0x11);
  call(1, 0x12, 20);
  tick();
  EXPECT_EQ(tunedLcn(), 2);  // the followed call first
  keep(2, 0x10), keep(5, 0x11), keep(1, 0x12);
  call(7, 0x13, 19);
  tick();
  EXPECT_EQ(tunedLcn(), 7);
  EXPECT_EQ(sys().followedFirst->id, 0x13);
}

TEST_F(CallFollowing, HangTimeHoldsTheReceiverUntilItEndsOrABetterCallComes) {
  struct Case {
    std::uint32_t delayTicks;
    int ticksOnFinishedCall;  // updates after the last activity that still leave it tuned
  };
  for (const Case c : {Case{14, 19}, Case{0, 4}}) {
    SCOPED_TRACE(c.delayTicks);
    switches.delayTicks = c.delayTicks;
    call(2, 0x10, 20);
    call(5, 0x11, 30);
    tick();
    ASSERT_EQ(tunedLcn(), 2);
    for (int i = 0; i < c.ticksOnFinishedCall; ++i) {
      keep(5, 0x11);
      tick();
      EXPECT_EQ(tunedLcn(), 2) << "update " << i;
    }
    EXPECT_EQ(ch(2).state, kChannelIdle);  // ended in the last of them
    keep(5, 0x11);
    tick();
    EXPECT_EQ(tunedLcn(), 5);
    for (int i = 0; i < 30; ++i) tick();  // everything ends
    EXPECT_EQ(tunedLcn(), 0);
  }
  // In hang time a strictly better call takes the receiver at once.
  switches.delayTicks = 14;
  call(2, 0x10, 20);
  call(5, 0x11, 20);
  tick();
  for (int i = 0; i < 5; ++i) keep(5, 0x11), tick();
  ASSERT_EQ(ch(2).state, kChannelHang);
  EXPECT_EQ(tunedLcn(), 2);
  call(6, 0x12, 19);
  tick();
  EXPECT_EQ(tunedLcn(), 6);
}

TEST_F(CallFollowing, AConversationMovingChannelsKeepsTheBetterPriority) {
  designation* g = call(2, 0x10, 20);
  tick();
  ASSERT_EQ(tunedLcn(), 2);
  g->priority = 45;  // edited while the call went on
  call(6, 0x11, 30);
  keep(4, 0x10);  // the group talks on 4: it leaves 2
  EXPECT_EQ(ch(2).state, kChannelIdle);
  EXPECT_EQ(ch(4).priority, 45);
  tick();
  EXPECT_EQ(tunedLcn(), 4);
  EXPECT_EQ(ch(4).priority, 20);
  EXPECT_EQ(sys().followedPriority, 20);
}

TEST_F(CallFollowing, TuningMarkFollowsTheReceiverAndLeavesWhenItParks) {
  scanner.setMarkColor(3 + 16 + 32);  // only the colour and blink bits reach the screen
  call(2, 0x10, 20);
  tick();
  ASSERT_EQ(tunedLcn(), 2);
  EXPECT_EQ(screenRow(7, 12, 12), "*");  // channel 2's line is row 7
  EXPECT_EQ(screen->colorAt(7, 12), 19);
  call(5, 0x11, 10);
  keep(2, 0x10);
  tick();
  ASSERT_EQ(tunedLcn(), 5);
  EXPECT_EQ(screenRow(7, 12, 12), " ");
  EXPECT_EQ(screenRow(10, 12, 12), "*");
  for (int i = 0; i < 40; ++i) tick();  // both end: parked
  ASSERT_EQ(tunedLcn(), 0);
  EXPECT_EQ(screenRow(10, 12, 12), " ");
}

TEST_F(CallFollowing, ThresholdAndNewGroups) {
  struct Case {
    std::uint8_t priority;
    std::int32_t seekNew;
    bool followed;
  };
  const Case cases[] = {{51, 0, false}, {50, 0, true}, {0, 0, true}, {0, 1, true}, {99, 1, false}};
  std::uint16_t group = 0x100;
  for (const Case c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.priority) + " seekNew " + ::testing::PrintToString(c.seekNew));
    switches.seekNew = c.seekNew;
    call(3, ++group, c.priority);
    tick();
    EXPECT_EQ(tunedLcn(), c.followed ? 3 : 0);
    sys().channels[2].clearCall();
    tick();
  }
  // A new group counts at the threshold itself while seeking is off, so a
  // set priority beats it; with seeking on it counts as NEWGROUP, 0.
  for (const std::int32_t seek : {0, 1}) {
    switches.seekNew = seek;
    call(2, ++group, 10);
    tick();
    call(7, ++group, 0);
    keep(2, static_cast<std::uint16_t>(group - 1));
    tick();
    EXPECT_EQ(tunedLcn(), seek != 0 ? 7 : 2) << "seekNew " << seek;
    ch(2).clearCall(), ch(7).clearCall();
    tick();
  }
}

TEST_F(CallFollowing, HoldFollowsTheHeldGroupAnywhereAndAPatchParks) {
  call(2, 0x10, 5);
  tick();
  ASSERT_EQ(tunedLcn(), 2);
  sys().holdId(0x20, false);
  EXPECT_EQ(sys().heldGroupId(), 0x20);
  keep(2, 0x10);
  tick();
  EXPECT_EQ(tunedLcn(), 0);  // not talking: parked
  keep(2, 0x10);
  call(5, 0x20, 99);  // above the threshold, held all the same
  tick();
  EXPECT_EQ(tunedLcn(), 5);
  EXPECT_EQ(ch(5).followed, 1);
  for (int i = 0; i < 6; ++i) keep(2, 0x10), tick();
  EXPECT_EQ(ch(5).state, kChannelHang);
  EXPECT_EQ(tunedLcn(), 5);  // in hang time still

  sys().holdId(0x20, true);
  EXPECT_EQ(sys().holdMode, 2);
  EXPECT_EQ(sys().heldFirst->kind, 'P');
  EXPECT_EQ(sys().heldGroupId(), 0);
  keep(5, 0x20);
  tick();
  EXPECT_EQ(tunedLcn(), 0);

  keep(2, 0x10);
  sys().releaseHold();
  EXPECT_EQ(sys().holdMode, 0);
  EXPECT_EQ(tunedLcn(), 2);  // selected at once
}

TEST_F(CallFollowing, HoldLineTexts) {
  sys().findGroup(0x1234)->setTitle("Fire Dispatch");
  const std::string before = holdLine();
  sys().releaseHold();  // nothing held: nothing drawn
  EXPECT_EQ(holdLine(), before);
  sys().holdId(0x1234, false);
  EXPECT_EQ(holdLine(), "Holding: Group=#1234 Fire Dispatch" + std::string(12, ' '));
  sys().releaseHold();
  EXPECT_EQ(holdLine(65), "Searching" + std::string(40, ' '));
  options.cycle('f');
  sys().holdId(0x0012, true);
  EXPECT_EQ(holdLine(), "Holding: Patch=   18 ?" + std::string(24, ' '));
}

TEST_F(CallFollowing, NextAndPreviousActiveCall) {
  call(1, 0x11, 40);
  call(3, 0x13, 40);
  call(6, 0x16, 40);
  tick();
  struct Case {
    int followedLcn;  // 0: none
    bool next;
    int heldLcn;
  };
  const Case cases[] = {{3, true, 6}, {6, true, 1}, {3, false, 1}, {1, false, 6},
                        {0, true, 1}, {0, false, 6}};
  for (const Case c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.followedLcn) + (c.next ? " next" : " previous"));
    for (int lcn = 1; lcn <= 8; ++lcn) ch(lcn).followed = lcn == c.followedLcn ? 1 : 0;
    if (c.next)
      sys().holdNextActive();
    else
      sys().holdPrevActive();
    EXPECT_EQ(sys().heldFirst, ch(c.heldLcn).primary);
    EXPECT_EQ(sys().holdMode, 1);
  }
  // No active call but the followed one: nothing changes.
  sys().releaseHold();
  for (int lcn : {1, 6}) ch(lcn).clearCall();
  for (int lcn = 1; lcn <= 8; ++lcn) ch(lcn).followed = lcn == 3 ? 1 : 0;
  sys().holdNextActive();
  EXPECT_EQ(sys().holdMode, 0);
}

TEST_F(CallFollowing, HoldingACallThatEndedInTheSameUpdateDoesNothing) {
  switches.delayTicks = 0;
  call(2, 0x10, 20);
  tick();
  for (int i = 0; i < 4; ++i) tick();
  ASSERT_EQ(ch(2).followed, 1);
  ASSERT_EQ(ch(2).primary, nullptr);
  sys().holdFollowed();
  EXPECT_EQ(sys().holdMode, 0);
  EXPECT_EQ(sys().heldFirst, nullptr);
}

TEST_F(CallFollowing, IdsOfTheFollowedCallForTheEditors) {
  sys().findGroup(0x0305)->priority = 10;
  sys().multinetCall(4, 0x0305, 0x0777, 0);
  tick();
  ASSERT_EQ(tunedLcn(), 4);
  EXPECT_EQ(sys().heldGroupId(), 0x0305);
  EXPECT_EQ(sys().heldRadioId(), 0x0777);
  sys().holdFollowed();
  sys().multinetCall(4, 0x0305, 0x0777, 0);
  tick();
  EXPECT_EQ(sys().heldGroupId(), 0x0305);
  EXPECT_EQ(sys().heldRadioId(), 0x0777);
  sys().releaseHold();
  sys().holdId(0x0400, true);
  EXPECT_EQ(sys().heldGroupId(), 0);
}

}  // namespace
}  // namespace ltr
