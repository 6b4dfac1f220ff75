#include "tracker/key_help.h"

#include <cstdio>

#include "console/console.h"
#include "console/scrlog.h"
#include "console/title_bar.h"
#include "tracker/menu_line.h"

namespace ltr {

namespace {

constexpr const char* kTitle = " Keys: any key goes back ";

std::string pair(const char* key1, const char* what1, const char* key2, const char* what2) {
  char line[128];
  std::snprintf(line, sizeof line, "%-8s%-33s%-7s%s", key1, what1, key2, what2);
  return line;
}

}  // namespace

const std::vector<std::string>& keyHelpLines() {
  static const std::vector<std::string> lines = {
      pair("h", "hold the call heard; again: search", "space", "the other menu line"),
      pair("Up Down", "hold the previous / next call", "? F1", "this table"),
      pair("m", "hold a group: its ID", "M", "hold a patch: its ID"),
      pair("g i p", "edit a group, radio, patch: its ID", "t", "scan threshold: two digits"),
      pair("d", "ended calls kept 2 s (D: on)", "v", "Multi-Net callers (V: on)"),
      pair("n", "seekNew: new IDs NEWGROUP/NEWRADIO", "f", "frame lock mark on row 1"),
      pair("r", "receiver volume, squelch: v s + -", "c", "slicer mode and pin (Cfg)"),
      pair("o", "display options: a c d e f l n p s", "s", "save the site's files now"),
      pair("q Esc", "quit: then q saves, x does not", "z", "port settings report"),
      pair("u", "fast following: calls end at unkey", "", "(U: on)"),
      "ID entry: four hex digits (five decimal) take the ID at once; Enter or Tab",
      "  takes what is typed or offered (g, i: the call heard); BackSpace; Esc.",
      "Form (ID Title Prty Color): typing overwrites; Ins opens a blank, Del takes",
      "  the character out, BackSpace the one before; Left Right; Tab next field;",
      "  Enter stores all; Esc stores nothing. Esc leaves every menu line.",
  };
  return lines;
}

bool KeyHelp::show(scrlog* window, const ScreenColors& colors) {
  if (window == nullptr || window_ != nullptr) return false;
  window_ = window;
  window->cover(true);
  setCursorShape(CursorShape::hidden);
  drawTitleBar(window->firstRow() - 1, kTitle);
  const std::vector<std::string>& lines = keyHelpLines();
  const int rows = window->rows();
  const int shown = static_cast<int>(lines.size()) <= rows ? static_cast<int>(lines.size()) : rows - 1;
  for (int i = 0; i < rows; ++i) {
    std::string text;
    if (i < shown) text = lines[static_cast<std::size_t>(i)];
    else if (i == shown && shown < static_cast<int>(lines.size())) text = "(more in the README: the keys)";
    writeMenuLine(window->firstRow() + i, colors.normalColor, text.c_str());
  }
  writeMenuLine(kMenuRow, colors.quietColor, "Any key goes back to the menu");
  return true;
}

void KeyHelp::hide() {
  if (window_ == nullptr) return;
  window_->cover(false);
  window_ = nullptr;
}

}  // namespace ltr
