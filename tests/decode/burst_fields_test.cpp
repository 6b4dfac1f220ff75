#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  ASSERT_TRUE(d.checkFrame(f.frameWord(), kRegularLength).good);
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
  ASSERT_TRUE(d.checkFrame(encodePassport({3, 2047, 1, 2, 15, 4}).frameWord(), kPassportLength).good);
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
    ASSERT_TRUE(d.checkFrame(encodePassport(row.in).frameWord(), kPassportLength).good);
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
  ASSERT_TRUE(d.checkFrame(encodeMultiNet(in).frameWord(), kMultiNetLength).good);
  const LtrBurst& b = d.burst();
  EXPECT_EQ(b.area, 0);
  EXPECT_EQ(b.leadBit, 1);
  EXPECT_EQ(b.channel, 1023);
  EXPECT_EQ(b.home, 31);
  EXPECT_EQ(b.group, 255);
  EXPECT_EQ(b.free, 1023);
  EXPECT_EQ(b.userId, 8191);
  EXPECT_EQ(b.tailField, 7);
  ASSERT_TRUE(d.checkFrame(encodeMultiNet({0, 1, 0, 0, 0, 1, 0}).frameWord(), kMultiNetLength).good);
  EXPECT_EQ(b.leadBit, 0);
  EXPECT_EQ(b.userId, 1);
}

// Bit positions straight from the layout, not from the encoder: each field's
// bits alone set to 1 must fill that field with ones and no other; fields the
// format sets to 0 are cleared, fields it does not write keep what was there.
TEST(BurstFields, EachFieldSitsAtItsBurstBits) {
  using Field = std::int32_t LtrBurst::*;
  struct Span {
    const char* name;
    Field field;
    int first, last;
  };
  struct Layout {
    FrameFormat format;
    std::vector<Span> spans;
    std::vector<Field> zeroed, unwritten;
  };
  const Layout layouts[] = {
      {FrameFormat::regular,
       {{"area", &LtrBurst::area, 0, 0},
        {"channel", &LtrBurst::channel, 1, 5},
        {"home", &LtrBurst::home, 6, 10},
        {"group", &LtrBurst::group, 11, 18},
        {"free", &LtrBurst::free, 19, 23}},
       {&LtrBurst::leadBit, &LtrBurst::userId, &LtrBurst::tailField, &LtrBurst::parityError},
       {&LtrBurst::site, &LtrBurst::messageType}},
      {FrameFormat::multiNet,
       {{"leadBit", &LtrBurst::leadBit, 0, 0},
        {"channel", &LtrBurst::channel, 1, 10},
        {"home", &LtrBurst::home, 11, 15},
        {"group", &LtrBurst::group, 16, 23},
        {"free", &LtrBurst::free, 24, 33},
        {"userId", &LtrBurst::userId, 34, 46},
        {"tailField", &LtrBurst::tailField, 47, 49}},
       {&LtrBurst::area},
       {&LtrBurst::site, &LtrBurst::messageType}},
      {FrameFormat::passport,
       {{"area", &LtrBurst::area, 0, 1},
        {"channel", &LtrBurst::channel, 2, 12},
        {"site", &LtrBurst::site, 13, 19},
        {"group", &LtrBurst::group, 20, 35},
        {"messageType", &LtrBurst::messageType, 36, 39},
        {"free", &LtrBurst::free, 40, 50}},
       {&LtrBurst::leadBit, &LtrBurst::userId, &LtrBurst::tailField},
       {&LtrBurst::home}},
  };
  constexpr std::int32_t kLeftOver = 77;
  for (const Layout& layout : layouts) {
    for (const Span& span : layout.spans) {
      MultiNetLearning learning;
      BurstCheckers checkers(learning);
      LtrBurst b;
      for (Field f : layout.zeroed) b.*f = kLeftOver;
      for (Field f : layout.unwritten) b.*f = kLeftOver;
      std::uint64_t word = 0;
      for (int i = span.first; i <= span.last; ++i) word |= 1ull << (62 - i);
      checkers.checkFrame(layout.format, word, b);
      const std::string where = std::to_string(static_cast<int>(layout.format)) + " " + span.name;
      EXPECT_EQ(b.*span.field, (1 << (span.last - span.first + 1)) - 1) << where;
      for (const Span& other : layout.spans) {
        if (other.field == span.field) continue;
        EXPECT_EQ(b.*other.field, 0) << where << " -> " << other.name;
      }
      for (Field f : layout.zeroed) EXPECT_EQ(b.*f, 0) << where;
      for (Field f : layout.unwritten) EXPECT_EQ(b.*f, kLeftOver) << where;
    }
  }
}

}  // namespace
}  // namespace ltr
