// The in-memory screen: positions, windows, wrap, scrolling and colours as the drawing code relies on them.
#include <gtest/gtest.h>

#include <string>

#include "console/colors.h"
#include "console/console.h"
#include "console/memory_console.h"

namespace ltr {
namespace {

std::string rowText(const Console& c, int row, int from = 1, int to = kScreenColumns) {
  std::string s;
  for (int col = from; col <= to; ++col) s += c.charAt(row, col);
  return s;
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto m = std::make_unique<MemoryConsole>();
    mem = m.get();
    installConsole(std::move(m));
  }
  void TearDown() override { installConsole(nullptr); }
  MemoryConsole* mem = nullptr;
};

TEST_F(ScreenTest, TextLandsAtPositionAndAdvances) {
  setTextPosition(5, 10);
  outText("abc");
  putChar('d');
  EXPECT_EQ(rowText(*mem, 5, 10, 13), "abcd");
  EXPECT_EQ(getTextPosition().row, 5);
  EXPECT_EQ(getTextPosition().col, 14);
  // Out-of-range positions are ignored, not clamped.
  setTextPosition(44, 1);
  setTextPosition(1, 81);
  setTextPosition(0, 5);
  EXPECT_EQ(getTextPosition().col, 14);
}

TEST_F(ScreenTest, WrapOffDropsPastRightEdgeAndNeverScrollsAtLastCell) {
  setWrap(false);
  setTextPosition(1, 1);
  outText("top");
  setTextPosition(43, 78);
  outText("XYZ-dropped");
  EXPECT_EQ(rowText(*mem, 43, 78, 80), "XYZ");
  EXPECT_EQ(rowText(*mem, 1, 1, 3), "top");  // nothing scrolled
  EXPECT_EQ(mem->charAt(42, 1), ' ');
}

TEST_F(ScreenTest, WrapOnContinuesOnNextRowAndScrollsAtBottom) {
  setWrap(true);
  setTextPosition(1, 1);
  outText("first");
  setTextPosition(43, 79);
  outText("ABCD");
  // The screen moved up one row to make room for "CD".
  EXPECT_EQ(rowText(*mem, 42, 79, 80), "AB");
  EXPECT_EQ(rowText(*mem, 43, 1, 2), "CD");
  EXPECT_NE(rowText(*mem, 1, 1, 5), "first");
}

TEST_F(ScreenTest, NewlineScrollsOnlyTheTextWindow) {
  // The burst monitor's event region: rows 33..42, columns 1..60.
  setTextPosition(33, 61);
  outText("right-of-window");
  setTextPosition(32, 1);
  outText("above");
  setTextWindow(33, 1, 42, 60);
  for (int i = 0; i < 12; ++i) {
    setTextPosition(10, 1);
    consolePrintf("line %02d\n", i);
  }
  setTextWindow(1, 1, 43, 80);
  EXPECT_EQ(rowText(*mem, 41, 1, 7), "line 11");
  EXPECT_EQ(rowText(*mem, 33, 1, 7), "line 03");
  EXPECT_EQ(rowText(*mem, 42, 1, 7), "       ");
  EXPECT_EQ(rowText(*mem, 33, 61, 75), "right-of-window");
  EXPECT_EQ(rowText(*mem, 32, 1, 5), "above");
}

TEST_F(ScreenTest, WindowPositionsAreRelativeAndBadWindowsIgnored) {
  setTextWindow(10, 20, 12, 30);
  setTextPosition(2, 3);
  outText("x");
  EXPECT_EQ(mem->charAt(11, 22), 'x');
  setTextPosition(4, 1);  // below this window
  EXPECT_EQ(getTextPosition().row, 2);
  for (const TextWindow& bad : {TextWindow{0, 1, 43, 80}, TextWindow{5, 1, 4, 80},
                                TextWindow{1, 1, 44, 80}, TextWindow{1, 50, 43, 40},
                                TextWindow{1, 1, 43, 81}}) {
    setTextWindow(bad);
    EXPECT_EQ(getTextWindow().top, 10);
    EXPECT_EQ(getTextWindow().right, 30);
  }
}

TEST_F(ScreenTest, CellsKeepColourAndBackground) {
  setBackgroundColor(1);
  clearScreen();
  EXPECT_EQ(mem->backgroundAt(43, 80), 1);
  EXPECT_EQ(getTextPosition().row, 1);
  setTextColor(45);  // only the low five bits reach the screen
  setTextPosition(2, 2);
  outText("c");
  EXPECT_EQ(mem->colorAt(2, 2), 13);
  setTextColor(designationTextColor(45));
  EXPECT_EQ(mem->textColor(), 13);
  EXPECT_TRUE(designationBeeps(45));
  EXPECT_FALSE(designationBeeps(31));
  // 45 is 13 + 32: colour 13, steady, with the tone; 61 adds the blink.
  EXPECT_EQ(designationTextColor(45), 13);
  EXPECT_EQ(designationTextColor(61), 29);
}

TEST_F(ScreenTest, LongFormattedTextIsWrittenWhole) {
  std::string big(300, 'q');
  setWrap(true);
  setTextPosition(1, 1);
  EXPECT_EQ(consolePrintf("%s|", big.c_str()), 301);
  EXPECT_EQ(mem->charAt(4, 61), '|');  // 300 q's fill rows 1..3 and 60 of row 4
}

TEST_F(ScreenTest, ScreenDumpIsFortyThreeTrimmedLines) {
  setTextPosition(1, 1);
  outText("title   ");
  setTextPosition(43, 80);
  outText("Z");
  const std::string dump = screenText(*mem);
  std::size_t lines = 0;
  for (char ch : dump) lines += ch == '\n';
  EXPECT_EQ(lines, 43u);
  EXPECT_EQ(dump.substr(0, 6), "title\n");
  EXPECT_EQ(dump.substr(dump.size() - 2), "Z\n");
}

// What the terminal is asked to redraw: only rows whose cells changed, so
// a screen rewritten with what it shows already costs no refresh.
class DirtyRows : public MemoryConsole {
 public:
  using ScreenConsole::anyDirty;
  using ScreenConsole::clearDirty;
  using ScreenConsole::rowDirty;
};

TEST(ScreenRedraw, OnlyRowsWhoseCellsChangedAreRedrawn) {
  DirtyRows d;
  d.setTextPosition(5, 10);
  d.outChars("Area 1", 6);
  d.clearDirty();
  struct Case {
    const char* what;
    int color, background;
    const char* text;
    bool redrawn;
  };
  const Case cases[] = {
      {"same text, colour and background", 7, 0, "Area 1", false},
      {"one character", 7, 0, "Area 2", true},
      {"colour only", 14, 0, "Area 2", true},
      {"background only", 14, 1, "Area 2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.setTextColor(c.color);
    d.setBackgroundColor(c.background);
    d.setTextPosition(5, 10);
    d.outChars(c.text, 6);
    EXPECT_EQ(d.rowDirty(5), c.redrawn);
    EXPECT_EQ(d.anyDirty(), c.redrawn) << "no other row";
    d.clearDirty();
  }
}

TEST_F(ScreenTest, KeysAndWaitHook) {
  static int waits = 0;
  waits = 0;
  setKeyWaitHook([](int fd, int ms) {
    EXPECT_EQ(fd, -1);
    EXPECT_LE(ms, 1);
    ++waits;
    return 0;
  });
  EXPECT_FALSE(keyAvailable());
  EXPECT_EQ(waits, 1);
  mem->pushKey(0);
  mem->pushKey(72);
  EXPECT_TRUE(keyAvailable());
  EXPECT_EQ(readKey(), 0);
  EXPECT_EQ(readKey(), 72);
  EXPECT_EQ(readKey(), -1);
  setKeyWaitHook(nullptr);
  alertTone(1500);
  ASSERT_EQ(mem->tones().size(), 1u);
  EXPECT_EQ(mem->tones()[0], 1500);
}

TEST_F(ScreenTest, VideoRowsReportWhatTheScreenHas) {
  EXPECT_EQ(setVideoRows(43), 43);
  EXPECT_EQ(setVideoRows(25), 25);
  EXPECT_EQ(setVideoRows(0), 0);
  mem->setAvailableRows(30);
  EXPECT_EQ(setVideoRows(43), 30);
}

}  // namespace
}  // namespace ltr
