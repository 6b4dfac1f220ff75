#include <gtest/gtest.h>

#include "decode/decoder.h"
#include "tools/encode/frame_encoder.h"

namespace ltr {
namespace {

TEST(BurstFields, RegularFillsItsFiveFieldsAndZeroesMultiNetOnes) {
  Decoder d(kTrackerProfile);
  LtrBurst& b = d.burst();
  b.leadBit = 1;
  b.userId = 99;
  b.tailField = 3;
  const EncodedFrame f = encodeRegular({1, 3, 2, 10, 0});
  // data bits 1 00011 00010 00001010 00000
  EXPECT_EQ(f.bits >> 7, 0b100011000100000101000000ull);
  ASSERT_TRUE(d.checkFrame(f.frameWord(), kRegularLength));
  EXPECT_EQ(b.area, 1);
  EXPECT_EQ(b.channel, 3);
  EXPECT_EQ(b.home, 2);
  EXPECT_EQ(b.group, 10);
  EXPECT_EQ(b.free, 0);
  EXPECT_EQ(b.leadBit, 0);
  EXPECT_EQ(b.userId, 0);
  EXPECT_EQ(b.tailField, 0);
  EXPECT_EQ(b.raw, f.bits);
  // Passport does not write home.
  ASSERT_TRUE(d.checkFrame(encodePassport({3, 2047, 1, 2, 15, 4}).frameWord(), kPassportLength));
  EXPECT_EQ(b.home, 2);
}

TEST(BurstFields, PassportFieldsAtTheirEdges) {
  struct Row {
    PassportFields in;
  };
  const Row rows[] = {
      {{0, 2047, 0, 0, 0, 0}},
      {{3, 0, 127, 65535, 15, 2047}},
      {{1, 1024, 64, 0x8001, 8, 1}},
  };
  Decoder d(kBurstMonitorProfile);
  for (const Row& row : rows) {
    ASSERT_TRUE(d.checkFrame(encodePassport(row.in).frameWord(), kPassportLength));
    const LtrBurst& b = d.burst();
    EXPECT_EQ(b.area, static_cast<int>(row.in.dcc));
    EXPECT_EQ(b.channel, static_cast<int>(row.in.channel));
    EXPECT_EQ(b.site, static_cast<int>(row.in.site));
    EXPECT_EQ(b.group, static_cast<int>(row.in.id));
    EXPECT_EQ(b.messageType, static_cast<int>(row.in.messageType));
    EXPECT_EQ(b.free, static_cast<int>(row.in.free));
    EXPECT_EQ(b.leadBit, 0);
  }
}

TEST(BurstFields, MultiNetAreaIsZeroAndFirstBitIsLeadBit) {
  Decoder d(kTrackerProfile);
  d.burst().area = 1;
  const MultiNetFields in{1, 1023, 31, 255, 1023, 8191, 7};
  ASSERT_TRUE(d.checkFrame(encodeMultiNet(in).frameWord(), kMultiNetLength));
  const LtrBurst& b = d.burst();
  EXPECT_EQ(b.area, 0);
  EXPECT_EQ(b.leadBit, 1);
  EXPECT_EQ(b.channel, 1023);
  EXPECT_EQ(b.home, 31);
  EXPECT_EQ(b.group, 255);
  EXPECT_EQ(b.free, 1023);
  EXPECT_EQ(b.userId, 8191);
  EXPECT_EQ(b.tailField, 7);
  ASSERT_TRUE(d.checkFrame(encodeMultiNet({0, 1, 0, 0, 0, 1, 0}).frameWord(), kMultiNetLength));
  EXPECT_EQ(b.leadBit, 0);
  EXPECT_EQ(b.userId, 1);
}

}  // namespace
}  // namespace ltr
