// The ID entry and the designation form, driven by keys: pre-filled IDs,
// what is read back, holding by ID, the form's in-place editing and what a
// commit stores, and a site change while the form is open.
#include <gtest/gtest.h>

#include "designations/designation.h"
#include "menu_fixture.h"
#include "tracker/menu_line.h"

namespace ltr {
namespace {

using testing::MenuTest;
using testing::padded;
using Log = std::vector<std::string>;

class IdEditorTest : public MenuTest {
 protected:
  void useDecimal() { options.cycle('f'); }
  designation* group(std::uint16_t id) { return site->groups->lookup(id, 1, 0); }
  // The form's field on screen, by its column and width.
  std::string shown(int field) const {
    const FormField& f = menus.form().field(field);
    return testing::screenRow(42, f.column, f.column + f.width - 1);
  }
};

TEST_F(IdEditorTest, EntryLinesByKindAndFormat) {
  struct Case {
    bool hex;
    const char* keys;
    std::uint16_t held;
    const char* line;
  } cases[] = {
      {false, "g", 1234, "Group ID:  1234 (to edit)"},
      {false, "g", 0, "Group ID: _____ (to edit)"},
      {true, "g", 0x1a2b, "Group ID: 0x1a2b (to edit)"},
      {false, "i", 77, "Radio ID:    77 (to edit)"},
      {true, "p", 5, "Patch ID: 0x____ (to edit)"},
      {false, "m", 9, "Group ID:     9 (to hold - use upper-case 'M' for Patch Hold)"},
      {false, "M", 9, "Patch ID: _____ (to hold - use lower-case 'm' for Group Hold)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    if (options.hexIds() != c.hex) options.cycle('f');
    site->heldGroup = site->heldRadio = c.held;
    type(c.keys);
    EXPECT_EQ(menuLine(), padded(c.line));
    EXPECT_EQ(screen->cursorShape(), CursorShape::block);
    EXPECT_EQ(getTextPosition().col, c.hex ? 13 : 11);
    keys({kKeyEscape});
    EXPECT_EQ(menus.menuMode(), TrackerMenus::mainMenu);
  }
}

TEST_F(IdEditorTest, WhatTheEntryReads) {
  struct Case {
    bool hex;
    std::uint16_t held;
    std::string typed;
    int edited;  // -1: back to the menu with nothing opened
  } cases[] = {
      {false, 1234, "\r", 1234},        // the pre-filled text is read whole
      {false, 1234, "5\r", 51234},      // 5 replaces the leading blank
      {false, 0, "00000", -1},          // a full entry of zeros names no ID
      {false, 0, "0\r", 0},             // but a typed 0 and Enter does
      {false, 0, "65535", 65535},       // five characters accept at once
      {false, 0, "70000", -1},          // no 16-bit ID: nothing opened
      {false, 0, "\r", -1},
      {true, 0, "beef", 0xbeef},        // four hexadecimal characters accept at once
      {true, 0, "1F\t", 0x1f},
      {true, 0x00ab, "c\r", 0xc0ab},
      {false, 0, "12\b3\r", 13},
      {false, 0, "\b\b7\r", 7},         // backspace at the start does nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    if (options.hexIds() != c.hex) options.cycle('f');
    site->heldGroup = c.held;
    type("g");
    type(c.typed);
    if (c.edited < 0) {
      EXPECT_EQ(menus.menuMode(), TrackerMenus::mainMenu);
      EXPECT_EQ(menuLine().substr(0, 7), "D=Delay");
    } else {
      ASSERT_EQ(menus.menuMode(), TrackerMenus::designationEditor);
      EXPECT_EQ(menus.form().field(0).value, c.edited);
      keys({kKeyEscape});
    }
  }
}

TEST_F(IdEditorTest, OverwritingShowsOnScreen) {
  useDecimal();
  site->heldGroup = 1234;
  type("g5");
  EXPECT_EQ(testing::screenRow(42, 11, 15), "51234");
  EXPECT_EQ(getTextPosition().col, 12);
  keys({kKeyBackspace});
  EXPECT_EQ(testing::screenRow(42, 11, 15), "1234 ");
  EXPECT_EQ(getTextPosition().col, 11);
}

TEST_F(IdEditorTest, HoldingByIdGoesToTheSite) {
  useDecimal();
  type("m42\r");
  type("M7\r");
  type("m");
  keys({kKeyEscape});
  EXPECT_EQ(site->log, (Log{"holdGroup 42", "holdPatch 7"}));
  EXPECT_EQ(menus.menuMode(), TrackerMenus::mainMenu);
}

TEST_F(IdEditorTest, FormOpensWithTheDesignationAndItsFields) {
  useDecimal();
  designation* d = site->groups->lookup(300, 0, 0);
  d->setTitle("Fire Dispatch");
  d->priority = 12;
  d->color = 45;
  type("g300\r");
  ASSERT_EQ(menus.menuMode(), TrackerMenus::designationEditor);
  EXPECT_EQ(testing::screenRow(42, 1, 57), "ID:300   Title:Fire Dispatch             Prty:12 Color:45");
  EXPECT_EQ(screen->colorAt(42, 1), colors.quietColor);
  EXPECT_EQ(screen->colorAt(42, 4), colors.normalColor);
  EXPECT_EQ(getTextPosition().col, menus.form().field(1).column);
  EXPECT_EQ(menus.form().field(1).column, 16);
}

TEST_F(IdEditorTest, CommitStoresTitlePriorityAndColour) {
  struct Case {
    std::vector<int> keys;
    const char* title;
    int priority, color;
  } cases[] = {
      {{'N', 'e', 'w', kKeyTab, '2', '0', '7', '0'}, "New", 20, 6},  // 70 AND 63
      {{'A', kKeyTab, '4', '8', kKeyReturn}, "Ald", 48, 7},          // colour untouched
      {{kKeyReturn}, "Old", 5, 7},
      {{' ', ' ', ' ', kKeyDelete, kKeyDelete, kKeyTab, kKeyTab, '4', '8'}, " ", 5, 48},
      {{'x', ',', '"', kKeyReturn}, "xld", 5, 7},
      {{kKeyLeft, kKeyRight, 'Q', kKeyInsert, 'Z', kKeyReturn}, "OQZd", 5, 7},
  };
  useDecimal();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    designation* d = site->groups->lookup(9, 0, 0);
    d->setTitle("Old");
    d->priority = 5;
    d->color = 7;
    type("g9\r");
    ASSERT_EQ(menus.menuMode(), TrackerMenus::designationEditor);
    keys(c.keys);
    EXPECT_EQ(menus.menuMode(), TrackerMenus::mainMenu);
    EXPECT_STREQ(d->title, c.title);
    EXPECT_EQ(d->priority, c.priority);
    EXPECT_EQ(d->color, c.color);
  }
}

TEST_F(IdEditorTest, CommitEchoesTheFormOnRowFortyThree) {
  useDecimal();
  type("g9\rBase\r");
  EXPECT_EQ(messageLine(), padded("ID:9     Title:" + padded("Base", 25) + " Prty:0  Color:7"));
  EXPECT_EQ(menuLine().substr(0, 7), "D=Delay");
  EXPECT_EQ(screen->cursorShape(), CursorShape::hidden);
}

TEST_F(IdEditorTest, FieldHelpAndForwardOnlyMoves) {
  switches.scanThreshold = 40;
  useDecimal();
  type("g9\r");
  keys({kKeyLeft});
  EXPECT_EQ(menus.form().currentField(), 1);  // never back to the ID
  keys({kKeyTab});
  EXPECT_EQ(messageLine(), padded("Priority 0 Best, larger worse. > 40 not scanned"));
  type("1");
  keys({kKeyLeft, kKeyLeft});
  EXPECT_EQ(menus.form().currentField(), 2);
  type("23");  // overwrites "1", then fills the field
  EXPECT_EQ(menus.form().currentField(), 3);
  EXPECT_EQ(messageLine().substr(0, 28), "Colors, +16=blink, +32=beep ");
  EXPECT_EQ(messageLine().substr(28, 9), " 0  1  2 ");
  EXPECT_EQ(screen->colorAt(43, 32), 1);
  keys({kKeyEscape});
  EXPECT_EQ(group(9)->priority, 0);  // Esc stores nothing
}

TEST_F(IdEditorTest, SiteChangeClosesTheOpenForm) {
  useDecimal();
  type("g9\rAB");
  menus.siteReplaced();
  site->groups.reset();  // the old model's lists are gone
  menus.siteBuilt();
  EXPECT_EQ(menus.menuMode(), TrackerMenus::mainMenu);
  EXPECT_FALSE(menus.form().isOpen());
  EXPECT_EQ(messageLine(), padded("Site changed: the open ID entry was closed, nothing stored"));
  type("xy\r");  // reaches the main menu, never the freed designation
  EXPECT_EQ(menus.menuMode(), TrackerMenus::mainMenu);

  type("g");
  menus.siteReplaced();
  EXPECT_EQ(menus.menuMode(), TrackerMenus::mainMenu);
  type("t");
  menus.siteReplaced();  // the threshold is not the site's: its entry stays open
  EXPECT_EQ(menus.menuMode(), TrackerMenus::thresholdEntry);
}

}  // namespace
}  // namespace ltr
