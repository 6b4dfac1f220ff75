// A designation's defaults, its ID text in every map type and both ID
// formats, and which titles count as automatic.
#include <gtest/gtest.h>

#include <string>

#include "designations/designation.h"

namespace ltr {
namespace {

constexpr IdFormat kHex = IdFormat::hexadecimal;
constexpr IdFormat kDec = IdFormat::decimal;

designation make(std::uint16_t id, const char* title, char mapType = '?', char kind = 'I') {
  designation d;
  d.id = id;
  d.setTitle(title);
  d.mapType = mapType;
  d.kind = kind;
  return d;
}

TEST(Designation, NewOnesAreBlankAndPatchesArePlainIds) {
  const designation d(1700000000u);
  EXPECT_STREQ(d.title, "?");
  EXPECT_EQ(d.priority, 0);
  EXPECT_EQ(d.color, 7);
  EXPECT_EQ(d.mapType, '?');
  EXPECT_EQ(d.kind, 'I');
  EXPECT_EQ(d.hits, 0u);
  EXPECT_EQ(d.usage, 0);
  EXPECT_EQ(d.lastNoted, 1700000000u);
  const patchedGroups p(0x12);
  EXPECT_EQ(p.kind, 'P');
  EXPECT_EQ(p.mapType, '0');
  EXPECT_EQ(p.id, 0x12);
}

TEST(Designation, AssignKeepsAtMost25TitleCharacters) {
  designation d;
  d.assign(0x1234, 10, 5, "An extremely long title that goes on", 0x5f000000u, 3);
  EXPECT_STREQ(d.title, "An extremely long title t");
  EXPECT_EQ(d.id, 0x1234);
  EXPECT_EQ(d.color, 10);
  EXPECT_EQ(d.priority, 5);
  EXPECT_EQ(d.lastNoted, 0x5f000000u);
  EXPECT_EQ(d.hits, 3u);
}

TEST(Designation, IdTextByMapTypeAndFormat) {
  struct Case {
    std::uint16_t id;
    char mapType;
    char kind;
    const char* hex;
    const char* dec;
  };
  const Case cases[] = {
      {0x1234, '?', 'G', "#1234", " 4660"},
      {0x0000, '0', 'I', "#0000", "    0"},
      {0xFFFF, '2', 'G', "#FFFF", "65535"},
      {0x0012, '0', 'P', "Patch=#0012", "Patch=   18"},
      {0x0012, '?', 'P', "Patch=#0012", "Patch=   18"},
      // Home repeater and group, with the ID in hexadecimal either way.
      {0x0A17, '5', 'G', "10-023 0A17", "10-023 0A17"},
      {0xFFFF, '5', 'G', "31-255 FFFF", "31-255 FFFF"},
      // Three fields by the letter's row, upper or lower case alike.
      {0x4A17, 'B', 'G', "2 05-00 4A17", "2 05-00 4A17"},
      {0x4A17, 'b', 'G', "2 05-00 4A17", "2 05-00 4A17"},
      {0xFFFF, 'A', 'G', "7 127-03 FFFF", "7 127-03 FFFF"},
      {0x2E00, 'D', 'G', "1 00-07 2E00", "1 00-07 2E00"},
      {0xFC00, 'L', 'G', "6 00-15 FC00", "6 00-15 FC00"},
      {0xF800, 'M', 'G', "4 00-15 F800", "4 00-15 F800"},
      {0xF000, 'N', 'G', "0 00-15 F000", "0 00-15 F000"},
      {0x1234, 'O', 'G', "#1234", " 4660"},
  };
  for (const Case& c : cases) {
    const designation d = make(c.id, "?", c.mapType, c.kind);
    SCOPED_TRACE(std::string(1, c.mapType) + " " + c.hex);
    EXPECT_STREQ(d.idText(kHex), c.hex);
    EXPECT_STREQ(d.idText(kDec), c.dec);
  }
}

TEST(Designation, AutoTitlesAreOnlyThePatternTheProgramMakes) {
  struct Case {
    const char* title;
    bool automatic;
  };
  const Case cases[] = {
      {"[#0101]Fire", true}, {"[00257]Fire", true}, {"[#abCD]", true},   {"[65535]x", true},
      {"[#Fire]x", false},   {"[#ZONE]x", false},   {"[1] Car", false},  {"[99999]x", false},
      {"[65536]x", false},   {"[#01011]", false},   {"[0025]x]", false}, {"?", false},
      {"", false},           {"[#01", false},       {"(00257)", false},  {"[+0257]", false},
  };
  for (const Case& c : cases) EXPECT_EQ(designation::isAutoTitle(c.title), c.automatic) << c.title;
}

TEST(Designation, AutoTitleFromASourceWithAUserTitle) {
  const designation fire = make(0x0101, "Fire");
  designation radio = make(0x0035, "?");
  designation::autoTitle(radio, fire, kHex);
  EXPECT_STREQ(radio.title, "[#0101]Fire");
  // An automatic title is replaced, in the format of the moment.
  designation::autoTitle(radio, fire, kDec);
  EXPECT_STREQ(radio.title, "[00257]Fire");

  designation named = make(0x0036, "Car 54");
  designation::autoTitle(named, fire, kHex);
  EXPECT_STREQ(named.title, "Car 54");
  // The pattern alone makes a title automatic: "[#Fire]x" is the user's.
  designation lookalike = make(0x0037, "[#Fire]x");
  designation::autoTitle(lookalike, fire, kHex);
  EXPECT_STREQ(lookalike.title, "[#Fire]x");

  designation untouched = make(0x0038, "?");
  designation::autoTitle(untouched, make(0x0102, "?"), kHex);
  EXPECT_STREQ(untouched.title, "?");
  designation::autoTitle(untouched, make(0x0103, "[#0200]Other"), kHex);
  EXPECT_STREQ(untouched.title, "?");

  designation cut = make(0x0039, "?");
  designation::autoTitle(cut, make(0xABCD, "Twenty-five characters!!"), kHex);
  EXPECT_STREQ(cut.title, "[#ABCD]Twenty-five charac");
}

}  // namespace
}  // namespace ltr
