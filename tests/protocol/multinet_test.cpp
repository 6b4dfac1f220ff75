// What a descrambled Multi-Net burst means, for the display and for a site model.
#include "protocol/multinet.h"

#include <gtest/gtest.h>

namespace ltr {
namespace {

LtrBurst multiNet(int channel, int home, int group, int free, int user) {
  LtrBurst b;
  b.channel = channel;
  b.home = home;
  b.group = group;
  b.free = free;
  b.userId = user;
  return b;
}

TEST(MultiNetProtocol, Kind) {
  struct Row {
    LtrBurst b;
    MultiNetKind kind;
  };
  const Row rows[] = {
      {multiNet(563, 14, 180, 327, 6746), MultiNetKind::call},
      {multiNet(563, 1, 1, 327, 0), MultiNetKind::call},
      {multiNet(563, 30, 254, 327, 8190), MultiNetKind::call},
      {multiNet(563, 14, 238, 327, 10), MultiNetKind::call},  // the display shows 238 as a call
      {multiNet(1021, 2, 77, 105, 300), MultiNetKind::unkey},
      {multiNet(104, 3, 255, 101, 8191), MultiNetKind::idle},
      {multiNet(0, 3, 255, 101, 8191), MultiNetKind::idle},
      // Negative rows.
      {multiNet(104, 31, 9, 101, 300), MultiNetKind::unknown},
      {multiNet(104, 0, 9, 101, 300), MultiNetKind::unknown},
      {multiNet(104, 31, 255, 101, 8191), MultiNetKind::unknown},
      {multiNet(104, 3, 0, 101, 300), MultiNetKind::unknown},
      {multiNet(104, 3, 9, 101, 8191), MultiNetKind::unknown},
      {multiNet(1021, 3, 9, 101, 8191), MultiNetKind::unknown},
      {multiNet(104, 3, 255, 101, 8190), MultiNetKind::unknown},
  };
  for (const Row& r : rows)
    EXPECT_EQ(multiNetKind(r.b), r.kind) << r.b.channel << " " << r.b.home << " " << r.b.group << " " << r.b.userId;
}

TEST(MultiNetProtocol, ChannelUseForASiteModel) {
  struct Row {
    LtrBurst b;
    MultiNetChannelUse use;
    bool freeUsable;
  };
  const Row rows[] = {
      {multiNet(563, 14, 238, 327, 8191), MultiNetChannelUse::cwId, true},
      {multiNet(563, 14, 180, 327, 6746), MultiNetChannelUse::call, true},
      {multiNet(563, 14, 0, 0, 0), MultiNetChannelUse::call, true},
      {multiNet(563, 14, 254, 1020, 8190), MultiNetChannelUse::call, true},
      {multiNet(104, 3, 255, 101, 8191), MultiNetChannelUse::dataChannel, true},
      // Negative rows.
      {multiNet(101, 3, 255, 101, 8191), MultiNetChannelUse::none, true},  // idle on the free LCN
      {multiNet(104, 3, 255, 101, 300), MultiNetChannelUse::none, true},
      {multiNet(104, 3, 180, 101, 8191), MultiNetChannelUse::none, true},
      {multiNet(104, 3, 180, 1021, 300), MultiNetChannelUse::call, false},
      {multiNet(104, 3, 180, 1023, 300), MultiNetChannelUse::call, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(multiNetChannelUse(r.b), r.use) << r.b.channel << " " << r.b.group << " " << r.b.userId;
    EXPECT_EQ(multiNetFreeUsable(r.b), r.freeUsable) << r.b.free;
  }
}

TEST(MultiNetProtocol, SiteIdFromTheLearnedValues) {
  EXPECT_EQ(multiNetSiteId(0xA5A5A5A5A5A5A5A5ull, 0x13), 0xA513);
  EXPECT_EQ(multiNetSiteId(0x0000000000003C00ull, 0x80), 0x3C80);  // only bits 8-15 count
  EXPECT_TRUE(multiNetLearned(0xA5A5A5A5A5A5A5A5ull, 0x13));
  EXPECT_FALSE(multiNetLearned(0, 0x13));
  EXPECT_FALSE(multiNetLearned(0xA5A5A5A5A5A5A5A5ull, 0));
}

}  // namespace
}  // namespace ltr
