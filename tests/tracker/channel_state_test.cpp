// The channel record's state machine: calls age into hang time and out,
// markers for CW Id and data, and the fields a fresh channel starts with.
#include <gtest/gtest.h>

#include "tracker/frequency_assignment.h"
#include "tracker/channel_timers.h"
#include "tracker/freq_plan.h"

namespace ltr {
namespace {

frequencyAssignment channel(std::uint16_t lcn = 1, const char* text = nullptr) {
  frequencyAssignment a;
  a.initChannel(0, lcn, -1, text, '8', FreqPlan());
  return a;
}

// Puts the channel in a call as the call set-up would, at the given tick.
void startCall(frequencyAssignment& a, std::uint32_t tick) {
  a.state = kChannelActive;
  a.callType = 'G';
  a.priority = 12;
  a.lastActivityTick = tick;
  a.slots = std::make_unique<designation*[]>(2);
}

// Runs updates one tick apart from `from` with no activity until the channel
// is idle; returns the tick at which it went idle (0 if it never did).
std::uint32_t tickOfIdle(frequencyAssignment& a, std::uint32_t from, std::uint32_t delay) {
  for (std::uint32_t t = from; t < from + 100; ++t) {
    a.ageCall(t, delay);
    if (a.state == kChannelIdle) return t;
  }
  return 0;
}

TEST(ChannelRecord, InitialFields) {
  frequencyAssignment fresh;
  EXPECT_EQ(fresh.callType, ' ');
  EXPECT_EQ(fresh.callPhase, ' ');
  EXPECT_EQ(fresh.priority, 0);
  EXPECT_STREQ(fresh.tuning.frequencyText, "");

  frequencyAssignment a;
  a.everActive = 1;
  a.hits = 9;
  a.initChannel(4, 601, 7, nullptr, '8', FreqPlan());
  EXPECT_STREQ(a.tuning.frequencyText, "   866.0000");
  EXPECT_EQ(a.screenRow, 10);
  EXPECT_EQ(a.screenColumn, 1);
  EXPECT_EQ(a.aliasLcn, 7);
  EXPECT_EQ(a.priority, 99);
  EXPECT_EQ(a.redraw, 1);
  EXPECT_EQ(a.hit, 1);
  EXPECT_EQ(a.hits, 9u);  // kept: the file sets it afterwards

  // A given text is cut or padded to the 8 columns.
  EXPECT_STREQ(channel(1, "851.5").tuning.frequencyText, "   851.5   ");
  EXPECT_STREQ(channel(1, "1234.56789").tuning.frequencyText, "   1234.567");
}

TEST(ChannelRecord, CallEndsAfterQuietTicksWithoutDelay) {
  frequencyAssignment a = channel();
  startCall(a, 100);
  a.ageCall(103, 0);  // 3 ticks quiet: not yet more than callEndTicks
  EXPECT_EQ(a.state, kChannelActive);
  a.ageCall(104, 0);
  EXPECT_EQ(a.state, kChannelIdle);
  EXPECT_EQ(a.callType, ' ');
  EXPECT_EQ(a.priority, 99);
  EXPECT_EQ(a.slots, nullptr);
  EXPECT_EQ(a.redraw, 1);
}

TEST(ChannelRecord, HangTimeThenIdleAndActivityRevives) {
  frequencyAssignment a = channel();
  startCall(a, 100);
  a.ageCall(104, kHangTimeTicks);
  ASSERT_EQ(a.state, kChannelHang);
  EXPECT_EQ(a.lastActivityTick, 104u);
  EXPECT_EQ(a.callType, 'G');  // the call is still held
  // More than 14 further ticks.
  EXPECT_EQ(tickOfIdle(a, 105, kHangTimeTicks), 104u + kHangTimeTicks + 1);

  frequencyAssignment b = channel();
  startCall(b, 100);
  b.ageCall(104, kHangTimeTicks);
  b.redraw = 0;
  b.noteActivity(110);
  EXPECT_EQ(b.state, kChannelActive);
  EXPECT_EQ(b.redraw, 1);
  EXPECT_EQ(b.hits, 1u);
  EXPECT_EQ(b.callType, 'G');
  EXPECT_EQ(b.priority, 12);  // no new call set-up
  EXPECT_EQ(tickOfIdle(b, 111, 0), 111u + callEndTicks);
}

TEST(ChannelRecord, AgingAcrossTickWrap) {
  frequencyAssignment a = channel();
  startCall(a, 0xFFFFFFFEu);
  a.ageCall(1, 0);  // 3 ticks later, through zero
  EXPECT_EQ(a.state, kChannelActive);
  a.ageCall(2, 0);
  EXPECT_EQ(a.state, kChannelIdle);
}

TEST(ChannelRecord, CwIdMarker) {
  frequencyAssignment a = channel();
  startCall(a, 5);
  a.redraw = a.hit = 0;
  a.followed = 1;
  a.setCwId(1);
  EXPECT_EQ(a.state, kChannelCwId);
  EXPECT_EQ(a.tuning.frequencyText[0], 'c');
  EXPECT_EQ(a.priority, 100);
  EXPECT_EQ(a.callType, ' ');
  EXPECT_EQ(a.followed, 0);
  EXPECT_EQ(a.hit, 1);
  // Never aged.
  a.ageCall(1000, 0);
  EXPECT_EQ(a.state, kChannelCwId);
  // Off: the marker ends.
  a.setCwId(0);
  EXPECT_EQ(a.state, kChannelIdle);
  EXPECT_EQ(a.priority, 100);
  EXPECT_EQ(a.tuning.frequencyText[0], 'c');

  frequencyAssignment data = channel();
  data.setDataChannel();
  data.setCwId(1);
  EXPECT_EQ(data.state, kChannelCwId);
  EXPECT_STREQ(data.tuning.frequencyText, "cd 851.0125");
}

TEST(ChannelRecord, DataMarker) {
  frequencyAssignment a = channel();
  startCall(a, 5);
  a.setDataChannel();
  EXPECT_EQ(a.state, kChannelData);
  EXPECT_EQ(a.callType, ' ');
  EXPECT_EQ(a.slots, nullptr);
  EXPECT_EQ(a.priority, 99);
  EXPECT_STREQ(a.tuning.frequencyText, " d 851.0125");
  a.redraw = a.hit = 0;
  a.setDataChannel();  // already data: only the hit
  EXPECT_EQ(a.redraw, 0);
  EXPECT_EQ(a.hit, 1);
  a.ageCall(1000, kHangTimeTicks);
  EXPECT_EQ(a.state, kChannelData);

  frequencyAssignment cw = channel();
  cw.setCwId(1);
  cw.setDataChannel();
  EXPECT_EQ(cw.state, kChannelData);
  EXPECT_EQ(cw.priority, 99);
}

TEST(ChannelRecord, BlankKeepsEverActiveOnly) {
  frequencyAssignment a = channel(0x2c5);
  startCall(a, 5);
  a.everActive = 1;
  a.hits = 3;
  a.redraw = 0;
  a.blankChannel();
  EXPECT_EQ(a.everActive, 1);
  EXPECT_EQ(a.redraw, 1);
  EXPECT_EQ(a.hits, 0u);
  EXPECT_EQ(a.lcn, 0);
  EXPECT_EQ(a.slots, nullptr);
  EXPECT_EQ(a.state, kChannelIdle);
  EXPECT_STREQ(a.tuning.frequencyText, "");
  EXPECT_EQ(a.callType, ' ');
}

}  // namespace
}  // namespace ltr
