// Putting a call's participants on a channel and taking them off: one
// channel per designation, the shown pair, priorities and colours.
#include <gtest/gtest.h>

#include "channel_fixture.h"
#include "test_support.h"

namespace ltr {
namespace {

using testing::ChannelFixture;

TEST(Association, NewCallTakesGroupAndRadio) {
  ChannelFixture f;
  designation* g = f.group(0x100, 0, '0', 13 + 32);
  designation* r = f.radio(0x2001, 0, 4);
  f.ch(3).redraw = 0;
  f.call(3, g, r);
  frequencyAssignment& c = f.ch(3);
  EXPECT_EQ(c.state, kChannelActive);
  EXPECT_EQ(c.callType, 'G');
  EXPECT_EQ(c.everActive, 1);
  EXPECT_EQ(c.tuning.frequencyText[2], 'v');
  EXPECT_EQ(c.primary, g);
  EXPECT_EQ(c.secondary, r);
  EXPECT_EQ(c.groupCount, 1);
  EXPECT_EQ(c.individualCount, 1);
  EXPECT_EQ(c.groupLimit + c.individualLimit, 2);
  EXPECT_EQ(g->hits, 1u);
  EXPECT_EQ(r->hits, 1u);
  EXPECT_EQ(c.primaryColor, 45);
  EXPECT_EQ(c.shownColor, 45);
  EXPECT_EQ(c.secondaryColor, 4);
  EXPECT_EQ(c.redraw, 1);

  // A group alone: the second colour is the normal colour.
  f.call(4, f.group(0x200), nullptr);
  EXPECT_EQ(f.ch(4).secondary, nullptr);
  EXPECT_EQ(f.ch(4).secondaryColor, 7);
  EXPECT_EQ(f.ch(4).individualCount, 0);
}

TEST(Association, GroupMovesToAnotherChannel) {
  ChannelFixture f;
  designation* g = f.group(0x100);
  designation* r = f.radio(0x2001);
  f.call(3, g, r);
  f.call(5, g, nullptr);
  EXPECT_EQ(f.ch(3).state, kChannelIdle);  // a group call without its group ends
  EXPECT_EQ(f.ch(3).slots, nullptr);
  EXPECT_EQ(f.ch(3).primary, nullptr);
  EXPECT_EQ(f.ch(5).primary, g);
  EXPECT_EQ(g->hits, 2u);
  EXPECT_EQ(r->hits, 1u);
}

TEST(Association, RadioMovesAndLaterJoinerAddsNoHit) {
  ChannelFixture f;
  designation* g = f.group(0x100, 0, '0', 3);
  designation* h = f.group(0x101);
  designation* r = f.radio(0x2001, 0, 9);
  designation* r2 = f.radio(0x2002);
  f.call(3, g, r);
  f.call(5, h, r);
  frequencyAssignment& c = f.ch(3);
  EXPECT_EQ(c.state, kChannelActive);
  EXPECT_EQ(c.primary, g);
  EXPECT_EQ(c.secondary, nullptr);
  EXPECT_EQ(c.individualCount, 0);
  EXPECT_EQ(c.secondaryColor, 7);  // refreshed
  EXPECT_EQ(f.ch(5).secondary, r);
  EXPECT_EQ(r->hits, 2u);

  f.call(3, g, r2);
  EXPECT_EQ(c.secondary, r2);
  EXPECT_EQ(c.individualCount, 1);
  EXPECT_EQ(r2->hits, 0u);  // joined a call already up
  EXPECT_EQ(g->hits, 1u);

  // And R2 taken over by channel 5's call leaves channel 3 again.
  f.call(5, h, r2);
  EXPECT_EQ(c.secondary, nullptr);
  EXPECT_EQ(f.ch(5).secondary, r2);
  EXPECT_EQ(f.ch(5).individualCount, 1);
}

TEST(Association, RepeatChangesNothing) {
  ChannelFixture f;
  designation* g = f.group(0x100);
  designation* r = f.radio(0x2001);
  f.call(3, g, r);
  f.ch(3).redraw = 0;
  f.call(3, g, r);
  f.call(3, g, nullptr);
  EXPECT_EQ(f.ch(3).redraw, 0);
  EXPECT_EQ(g->hits, 1u);
  EXPECT_EQ(r->hits, 1u);
  EXPECT_EQ(f.ch(3).secondary, r);
}

TEST(Association, NewGroupReplacesTheCall) {
  ChannelFixture f;
  designation* g = f.group(0x100, 20);
  designation* r = f.radio(0x2001);
  designation* h = f.group(0x300, 30);
  f.call(3, g, r);
  f.call(3, h, nullptr);
  frequencyAssignment& c = f.ch(3);
  EXPECT_EQ(c.primary, h);
  EXPECT_EQ(c.secondary, nullptr);
  EXPECT_EQ(c.groupCount, 1);
  EXPECT_EQ(c.individualCount, 0);
  EXPECT_EQ(h->hits, 1u);
  EXPECT_EQ(c.priority, 30);  // the old call's 20 went with it
  // Nobody left on another channel: g and r are free.
  for (int n = 1; n <= 6; ++n) {
    if (n != 3) {
      EXPECT_EQ(f.ch(n).state, kChannelIdle) << n;
    }
  }
  // The shown group with another radio continues the call.
  designation* r3 = f.radio(0x2003);
  f.call(3, h, r3);
  EXPECT_EQ(h->hits, 1u);
  EXPECT_EQ(c.secondary, r3);
}

TEST(Association, TypeOneBankRadioStaysOnTwoChannels) {
  ChannelFixture f;
  designation* other = f.group(0x100);
  designation* r = f.radio(0x2001);
  f.call(5, other, r);
  f.call(3, f.group(0x4200, 0, 'C'), r);
  EXPECT_EQ(f.ch(5).secondary, r);
  EXPECT_EQ(f.ch(3).secondary, r);
  // Without the type 1 bank the radio moves.
  f.call(2, f.group(0x300, 0, '5'), r);
  EXPECT_EQ(f.ch(2).secondary, r);
  EXPECT_EQ(f.ch(3).secondary, nullptr);  // released from the first channel, in table order, holding it
  EXPECT_EQ(f.ch(5).secondary, r);
}

TEST(Association, PriorityFollowsParticipants) {
  struct Case {
    std::uint8_t groupPriority, radioPriority;
    int seekNew;
    std::uint8_t newGroup, newRadio, threshold;
    int expected;
  };
  for (const Case& c : {
           Case{0, 0, 0, 0, 51, 50, 50},   // untitled group at the threshold; new radio 99
           Case{12, 0, 0, 0, 51, 50, 12},
           Case{12, 5, 0, 0, 51, 50, 5},
           Case{0, 0, 1, 0, 51, 50, 0},    // seeking new: NEWGROUP
           Case{0, 0, 1, 40, 30, 50, 30},  // NEWRADIO below NEWGROUP
           Case{60, 70, 0, 0, 51, 50, 60},
       }) {
    ChannelFixture f;
    f.switches.seekNew = c.seekNew;
    f.switches.scanThreshold = c.threshold;
    f.table = std::make_unique<ChannelTable>([&] {
      ChannelTable::Parts p;
      p.channels = f.channels;
      p.channelCount = &f.count;
      p.plan = &f.plan;
      p.switches = &f.switches;
      p.newIds = {c.newRadio, c.newGroup};
      return p;
    }());
    f.call(1, f.group(1, c.groupPriority), f.radio(2, c.radioPriority));
    EXPECT_EQ(f.ch(1).priority, c.expected) << int(c.groupPriority) << " " << int(c.radioPriority);
  }

  // A radio joining later can only lower the priority.
  ChannelFixture f;
  designation* g = f.group(1, 12);
  f.call(1, g, nullptr);
  EXPECT_EQ(f.ch(1).priority, 12);
  f.call(1, g, f.radio(2, 5));
  EXPECT_EQ(f.ch(1).priority, 5);
  f.call(1, g, f.radio(3, 40));
  EXPECT_EQ(f.ch(1).priority, 5);
}

TEST(Association, TakingTheShownRadioOffReselectsAndRecomputes) {
  ChannelFixture f;
  designation* g = f.group(1, 30);
  designation* r = f.radio(2, 5);
  f.call(1, g, r);
  ASSERT_EQ(f.ch(1).priority, 5);
  EXPECT_TRUE(f.ch(1).dissociate(r, *f.table));
  EXPECT_EQ(f.ch(1).secondary, nullptr);
  EXPECT_EQ(f.ch(1).priority, 30);  // recomputed from who is shown now
  EXPECT_FALSE(f.ch(1).dissociate(r, *f.table));
  EXPECT_FALSE(f.ch(2).dissociate(g, *f.table));  // no slots
  EXPECT_TRUE(f.ch(1).dissociate(g, *f.table));
  EXPECT_EQ(f.ch(1).state, kChannelIdle);
  EXPECT_EQ(f.ch(1).priority, 99);
}

TEST(Association, PlaceInSlotKeepsCountsAndOneChannelRule) {
  ChannelFixture f;
  designation* g = f.group(1);
  designation* r = f.radio(2);
  designation* r2 = f.radio(3);
  f.call(1, g, r);
  f.call(2, f.group(9), r2);
  frequencyAssignment& c = f.ch(1);
  EXPECT_FALSE(c.placeInSlot(1, r, *f.table));
  EXPECT_TRUE(c.placeInSlot(1, r2, *f.table));  // taken off channel 2
  EXPECT_EQ(f.ch(2).individualCount, 0);
  EXPECT_EQ(c.individualCount, 1);
  EXPECT_TRUE(c.placeInSlot(1, nullptr, *f.table));
  EXPECT_EQ(c.individualCount, 0);
  EXPECT_FALSE(c.placeInSlot(7, r, *f.table));  // no such slot
}

TEST(Association, BrokenCountsAreFatal) {
  ChannelFixture f;
  designation* g = f.group(1);
  designation* r = f.radio(2);
  f.call(1, g, r);
  // Both slots stay in use, but the counts are wrong about their kinds.
  f.ch(1).individualCount = 0;
  f.ch(1).groupCount = 2;
  EXPECT_FATAL(f.ch(1).dissociate(r, *f.table), "removed individ but no count");
  f.ch(1).individualCount = 2;
  f.ch(1).groupCount = 0;
  EXPECT_FATAL(f.ch(1).dissociate(g, *f.table), "removed group but no count");
}

}  // namespace
}  // namespace ltr
