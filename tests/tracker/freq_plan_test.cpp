// Channel numbers to frequencies by plan letter and by map-file segments.
#include <gtest/gtest.h>

#include "tracker/freq_plan.h"
#include "tracker/map_list.h"

namespace ltr {
namespace {

TEST(FreqPlan, BuiltInPlansGiveEightCharacters) {
  struct Case {
    char plan;
    std::uint16_t lcn;
    const char* text;
  };
  const FreqPlan plan;
  for (const Case& c : {
           Case{'8', 1, "851.0125"}, Case{'8', 600, "865.9875"}, Case{'8', 601, "866.0000"},
           Case{'8', 838, "868.9625"}, Case{'8', 839, "0x347   "}, Case{'8', 0, "0x000   "},
           Case{'S', 1, "851.0000"}, Case{'S', 600, "865.9750"}, Case{'S', 601, "866.0000"},
           Case{'9', 1, "935.0125"}, Case{'9', 398, "939.9750"}, Case{'9', 399, "0x18f   "},
           Case{'A', 1791, "872.3875"}, Case{'A', 1792, "0x700   "}, Case{'B', 80, "936.0000"},
           Case{'F', 0, "0x000   "}, Case{'F', 8, "450.1000"}, Case{'G', 8, "460.1000"},
           Case{'H', 8, "470.1000"}, Case{'I', 8, "480.1000"}, Case{'J', 8, "490.1000"},
           Case{'L', 8, "400.1000"}, Case{'N', 160, "217.0000"}, Case{'N', 318, "217.9875"},
           Case{'N', 320, "220.0000"}, Case{'N', 1790, "229.1875"}, Case{'N', 1792, "0x700   "},
           // Letters without a table and no map file.
           Case{'0', 5, "0x005   "}, Case{'-', 0x2c5, "0x2c5   "}, Case{'C', 1, "0x001   "},
           // Four hex digits do not fit with the three blanks: cut to the field.
           Case{'0', 0x1234, "0x1234  "}, Case{'8', 0xffff, "0xffff  "},
       }) {
    EXPECT_EQ(plan.formatFrequency(c.lcn, c.plan), c.text) << c.plan << " " << c.lcn;
  }
}

TEST(FreqPlan, MapSegmentsLastLineFirst) {
  mapList map;
  ASSERT_TRUE(map.addLine("851.0125,0.025,1"));
  ASSERT_TRUE(map.addLine("460.5,0,20"));       // a single channel
  ASSERT_TRUE(map.addLine("1.5e2,0.0125,100"));  // 150 MHz from channel 0x100
  const FreqPlan plan(&map);
  struct Case {
    std::uint16_t lcn;
    const char* text;
  };
  for (const Case& c : {Case{3, "851.0625"}, Case{1, "851.0125"}, Case{0x20, "460.5000"},
                        Case{0x21, "851.8125"}, Case{0x100, "150.0000"}, Case{0x104, "150.0500"},
                        Case{0, "0x000   "}}) {
    EXPECT_EQ(plan.formatFrequency(c.lcn, '0'), c.text) << c.lcn;
  }
  // A plan letter with a table ignores the map.
  EXPECT_EQ(plan.formatFrequency(3, '8'), "851.0625");
  EXPECT_EQ(plan.formatFrequency(0x20, 'F'), "450.4000");
}

TEST(FreqPlan, SegmentAboveOneGigahertzIsCutToTheField) {
  mapList map;
  ASSERT_TRUE(map.addLine("999.0,1.0,1"));
  const FreqPlan plan(&map);
  EXPECT_EQ(plan.formatFrequency(101, 'M'), "1099.000");
  EXPECT_EQ(plan.formatFrequency(0xffff, 'M'), "66533.00");
}

TEST(FreqPlan, ValidChannelNumbers) {
  const FreqPlan plan;
  struct Case {
    char plan;
    std::uint16_t lcn;
    int valid;
  };
  for (const Case& c : {Case{'9', 479, 1}, Case{'9', 480, 0}, Case{'A', 1791, 1}, Case{'A', 1792, 0},
                        Case{'R', 1791, 1}, Case{'S', 838, 1}, Case{'S', 839, 0}, Case{'8', 838, 1},
                        Case{'8', 839, 0}, Case{'0', 838, 1}, Case{'T', 1000, 0}, Case{'-', 1, 1}}) {
    EXPECT_EQ(plan.isValidLcn(c.lcn, c.plan), c.valid) << c.plan << " " << c.lcn;
  }
  for (char letter : std::string("89ANRS0-Zz"))
    EXPECT_EQ(plan.isValidLcn(0, letter), 0) << letter;
}

}  // namespace
}  // namespace ltr
