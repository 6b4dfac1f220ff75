// The key commands: prefixes finished on a later pass, the main menu's
// letters and its site commands, and each sub-menu's keys and lines.
#include <gtest/gtest.h>

#include "menu_fixture.h"
#include "tracker/menu_line.h"

namespace ltr {
namespace {

using testing::MenuTest;
using testing::padded;
using Log = std::vector<std::string>;

constexpr const char* kMainLine = "D=Delay I,G,P=edit V=Verbose n=seekNew m,M=manhold h=Hold/srch space=More ?=Hlp";

TEST_F(MenuTest, PrefixIsKeptUntilItsSecondCodeArrives) {
  struct Case {
    int prefix, second;
    Log expected;
  } cases[] = {
      {0, 72, {"holdFollowed", "holdPrevActive"}},
      {kKeyCtrlN, 80, {"holdFollowed", "holdNextActive"}},
      {0, 60, {}},  // F2 is not a key of the menus: dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    site->log.clear();
    keys({c.prefix});
    EXPECT_TRUE(menus.prefixPending());
    EXPECT_TRUE(site->log.empty());  // nothing waits for the second code inside the pass
    keys({c.second});
    EXPECT_FALSE(menus.prefixPending());
    EXPECT_EQ(site->log, c.expected);
  }
  // The code after a prefix is a scan code, never a command letter.
  site->log.clear();
  keys({0, 'h'});
  EXPECT_EQ(site->log, Log{});
}

TEST_F(MenuTest, MainMenuLinesShowTheSwitches) {
  EXPECT_EQ(menuLine(), padded(kMainLine));
  EXPECT_EQ(screen->colorAt(42, 1), colors.quietColor);
  type("dvn");
  site->mode = 1;
  type(" ");
  type(" ");
  EXPECT_EQ(menuLine(), padded("d=Delay I,G,P=edit v=Verbose N=seekNew m,M=manhold H=Hold/srch space=More ?=Hlp"));
  EXPECT_EQ(switches.delayTicks, 0u);
  type("d");
  EXPECT_EQ(switches.delayTicks, 14u);
  type(" ");
  EXPECT_EQ(menuLine(), padded("f=FrmInd Radio Save ESC,Q=QuitMenu Cfg Options Thresh u=Fast space=More ?=Help"));
  type("u");
  EXPECT_EQ(switches.fastFollow, 1);
  EXPECT_EQ(menuLine(), padded("f=FrmInd Radio Save ESC,Q=QuitMenu Cfg Options Thresh U=Fast space=More ?=Help"));
  type("U");
  EXPECT_EQ(switches.fastFollow, 0);
  type("f");
  EXPECT_EQ(switches.frameIndicator, 1);
  EXPECT_EQ(switches.lockIndicator, 1);
  EXPECT_EQ(menuLine().substr(0, 8), "F=FrmInd");
  screen->setTextPosition(1, 51);
  outText("_@");
  type("f");
  EXPECT_EQ(testing::screenRow(1, 51, 52), "  ");
}

TEST_F(MenuTest, SiteCommandsByHoldMode) {
  type("h");
  keys({0, 80});
  EXPECT_EQ(site->log, (Log{"holdFollowed", "holdFollowed", "holdNextActive"}));
  site->log.clear();
  site->mode = 1;
  keys({0, 72});
  type("hs");
  EXPECT_EQ(site->log, (Log{"holdPrevActive", "releaseHold", "saveAll"}));
  screen->setTextPosition(43, 1);
  outText("Saved 1 Groups");
  type("s");
  EXPECT_EQ(messageLine().substr(0, 14), "Saved 1 Groups");  // no redraw clears the result
}

TEST_F(MenuTest, SiteKeysDoNothingWithoutASite) {
  haveSite = false;
  const std::string before = menuLine();
  type("hgimMs");
  keys({0, 72});
  EXPECT_EQ(menus.menuMode(), TrackerMenus::mainMenu);
  EXPECT_EQ(menuLine(), before);
  EXPECT_TRUE(site->log.empty());
}

TEST_F(MenuTest, VolumeAndSquelchStepWithinTheirRange) {
  struct Case {
    bool squelch;
    std::int32_t start;
    char key;
    std::int32_t expected;
  } cases[] = {
      {false, 253, '+', 255}, {false, 255, '+', 255}, {false, 130, '-', 125},
      {true, 3, '-', 0},      {true, 80, '+', 85},    {true, 5, '-', 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    scanner.volume = scanner.squelch = c.start;
    scanner.sent.clear();
    type("r");
    type(c.squelch ? "s" : "v");
    type(std::string(1, c.key));
    EXPECT_EQ(c.squelch ? scanner.squelch : scanner.volume, c.expected);
    EXPECT_EQ(scanner.sent, Log{(c.squelch ? "squelch " : "volume ") + std::to_string(c.expected)});
    type("q");
    EXPECT_EQ(menus.menuMode(), TrackerMenus::mainMenu);
  }
  scanner.volume = 130;
  scanner.squelch = 80;
  type("r");
  EXPECT_EQ(menuLine(), padded("V=Volume (130), s=Squelch (80), +=Increment, -=Decrement, <esc>,Q=MainMenu"));
}

TEST_F(MenuTest, SlicerMenuSwitchesModeAndPinAndRestoresTheIndicator) {
  slicer.slicerPinMask = 0x10;
  type("c");
  EXPECT_EQ(switches.frameIndicator, 1);
  // The format's padding is given its empty text: nothing undefined follows "MainMenu".
  EXPECT_EQ(menuLine(), padded("m=change slicer mode[NORMAL], p=change slicer pin[CTS], <esc>,Q=MainMenu"));
  type("mp");
  EXPECT_EQ(slicer.slicerInvert, 1);
  EXPECT_EQ(settings.get().capture.slicerInvert, 1);
  EXPECT_EQ(menuLine().substr(0, 55), "m=change slicer mode[INVERT], p=change slicer pin[DSR],");
  type("p");
  EXPECT_EQ(slicer.slicerPinMask.load(), 0x80);
  type("p");
  EXPECT_EQ(slicer.slicerPinMask.load(), 0x10);
  EXPECT_EQ(slicer.slicerPinText, "wantCTS");
  keys({kKeyEscape});
  EXPECT_EQ(switches.frameIndicator, 0);  // it was off before the menu
  switches.frameIndicator = 1;
  type("cq");
  EXPECT_EQ(switches.frameIndicator, 1);
}

TEST_F(MenuTest, DisplayOptionsCycleAndRepaintTheLog) {
  type("o");
  EXPECT_EQ(menuLine(), std::string(options.text));
  type("aA");
  EXPECT_EQ(options.get('a'), 's');
  EXPECT_EQ(menuLine().substr(0, 7), "Aff=scr");
  EXPECT_TRUE(site->log.empty());
  type("s");
  EXPECT_EQ(options.get('s'), 'n');
  EXPECT_EQ(site->log, Log{"repaint"});
  keys({kKeyEscape});
  EXPECT_EQ(menus.menuMode(), TrackerMenus::mainMenu);
}

TEST_F(MenuTest, QuitPromptWithAndWithoutSaving) {
  type("q");
  EXPECT_EQ(menuLine(), padded("enter X to quit without saving, <esc> to resume, or Q to save and quit"));
  EXPECT_EQ(screen->colorAt(42, 1), colors.errorColor);
  type("z");  // not a key of the prompt
  EXPECT_EQ(exitCode, -1);
  keys({kKeyEscape});
  EXPECT_EQ(menus.menuMode(), TrackerMenus::mainMenu);
  type("qQ");
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(site->log.empty());  // saving is the shutdown's
  exitCode = -1;
  keys({kKeyEscape});
  type("qx");
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(site->log, Log{"discardChanges"});
}

TEST_F(MenuTest, ThresholdEntryReadsWhatIsShown) {
  struct Case {
    std::string typed;
    int expected;
  } cases[] = {
      {"3\r", 30},  // one digit over "50": both characters are read
      {" 5", 5},    // a blank is a character
      {"07", 7},
      {"  ", -1},   // no number: unchanged
      {"4\x1b", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    switches.scanThreshold = 50;
    type("t");
    EXPECT_EQ(menuLine().substr(0, 52), "set scan threshold: priority <= 50 can be monitored ");
    type(c.typed);
    EXPECT_EQ(menus.menuMode(), TrackerMenus::mainMenu);
    EXPECT_EQ(switches.scanThreshold, c.expected < 0 ? 50 : c.expected);
    if (c.expected >= 0) {
      EXPECT_EQ(messageLine(), padded("Scan Threshold set. Audio will not be monitored for prty > " +
                                      std::to_string(c.expected)));
    } else {
      EXPECT_EQ(messageLine(), padded(""));
    }
  }
}

TEST_F(MenuTest, PortSettingsKey) {
  type("z");
  EXPECT_EQ(portSettingsShown, 1);
  type("y");  // an unlisted key changes nothing
  EXPECT_EQ(menuLine(), padded(kMainLine));
}

}  // namespace
}  // namespace ltr
