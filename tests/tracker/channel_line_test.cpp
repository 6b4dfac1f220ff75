// The channel line by state: columns, colours, the call fields, and column
// 12 left to the scanner's tuning mark.
#include <gtest/gtest.h>

#include <string>

#include "channel_fixture.h"
#include "test_support.h"

namespace ltr {
namespace {

using testing::ChannelFixture;
using testing::screenRow;

std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

class ChannelLine : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::freshScreen();
    look_.quietColor = 2;
    look_.normalColor = 7;
    look_.activeColor = 10;
    look_.activeCallDrawn = [this](const frequencyAssignment&) { ++alerts_; };
  }
  int colorAt(int col) const { return activeConsole()->colorAt(row_, col); }
  void draw(frequencyAssignment& a) {
    setTextPosition(row_, 12);
    outText("*");
    a.drawLine(look_);
  }

  ChannelLook look_;
  int alerts_ = 0;
  const int row_ = 8;  // channel index 2
};

TEST_F(ChannelLine, IdleDataAndCwId) {
  ChannelFixture f;
  frequencyAssignment& a = f.ch(3);
  draw(a);
  EXPECT_EQ(screenRow(row_), "   851.0625*" + std::string(68, ' '));
  EXPECT_EQ(colorAt(1), 2);  // never active: quiet flags
  EXPECT_EQ(colorAt(4), 2);
  EXPECT_EQ(a.redraw, 0);

  a.everActive = 1;
  a.setDataChannel();
  draw(a);
  EXPECT_EQ(screenRow(row_, 1, 12), " d 851.0625*");
  EXPECT_EQ(colorAt(1), kDataChannelColor);
  EXPECT_EQ(colorAt(11), kDataChannelColor);
  EXPECT_EQ(colorAt(80), kDataChannelColor);

  a.setCwId(1);
  draw(a);
  EXPECT_EQ(screenRow(row_), "cd 851.0625*" + pad("   CW Id", 68));
  EXPECT_EQ(colorAt(1), 10);  // active colour once it carried calls
  EXPECT_EQ(colorAt(4), 2);
  EXPECT_EQ(colorAt(16), 2);
  EXPECT_EQ(alerts_, 0);
}

TEST_F(ChannelLine, ActiveCallFieldsHexAndDecimal) {
  ChannelFixture f;
  designation* g = f.group(0x0123, 12, '0', 13 + 32);
  g->setTitle("Public Works Department North");
  designation* r = f.radio(0x2001, 0, 4 + 16);
  r->setTitle("Truck 7");
  frequencyAssignment& a = f.ch(3);
  f.call(3, g, r);
  draw(a);
  const std::string hexLine = screenRow(row_);
  EXPECT_EQ(hexLine.substr(0, 12), "  v851.0625*");
  EXPECT_EQ(hexLine.substr(12, 3), "12 ");
  EXPECT_EQ(hexLine.substr(15, 32), "Public Works Department N #0123 ");
  EXPECT_EQ(hexLine.substr(47, 2), "G ");
  EXPECT_EQ(hexLine.substr(49, 31), " 2001 " + pad("Truck 7", 25));
  EXPECT_EQ(colorAt(1), 7);
  EXPECT_EQ(colorAt(4), 10);
  EXPECT_EQ(colorAt(13), 10);
  EXPECT_EQ(colorAt(16), 13);  // colour bits only, no tone bit
  EXPECT_EQ(colorAt(48), 13);
  EXPECT_EQ(colorAt(50), 20);  // blinking colour kept
  EXPECT_EQ(alerts_, 1);

  look_.hexIds = false;
  draw(a);
  const std::string decLine = screenRow(row_);
  EXPECT_EQ(decLine.substr(15, 32), "Public Works Department N   291 ");
  EXPECT_EQ(decLine.substr(49, 31), " 8193 " + pad("Truck 7", 25));
}

TEST_F(ChannelLine, LongIdTextNarrowsTitleAndHangTimeIsQuiet) {
  ChannelFixture f;
  designation* g = f.group(0x0512, 0, '5');
  g->setTitle("ABCDEFGHIJKLMNOPQRSTUVWXY");
  frequencyAssignment& a = f.ch(3);
  f.call(3, g, nullptr);
  a.priority = 100;
  a.ageCall(10, kHangTimeTicks);
  ASSERT_EQ(a.state, kChannelHang);
  draw(a);
  const std::string line = screenRow(row_);
  const std::string id = g->idText(IdFormat::hexadecimal);
  ASSERT_EQ(id.size(), 11u);
  EXPECT_EQ(line.substr(12, 3), "99 ");
  EXPECT_EQ(line.substr(15, 32), "ABCDEFGHIJKLMNOPQRS " + id + " ");
  EXPECT_EQ(line.substr(49, 31), "----- " + std::string(25, ' '));
  EXPECT_EQ(line[11], '*');
  for (int col : {4, 13, 16, 48, 50}) EXPECT_EQ(colorAt(col), 2) << col;
  EXPECT_EQ(alerts_, 0);  // tones only for active calls
}

}  // namespace
}  // namespace ltr
