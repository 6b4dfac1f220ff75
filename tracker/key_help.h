// The tracker's key table, shown over the detail log window (the "?" and F1
// keys of the main menu) until the next key. The window keeps its lines
// meanwhile and draws them again when the table goes.
#pragma once

#include <string>
#include <vector>

#include "console/colors.h"

namespace ltr {

class scrlog;

// The table's lines, each at most 79 characters.
const std::vector<std::string>& keyHelpLines();

class KeyHelp {
 public:
  // Over `window`, whose title bar it takes too; false when there is none.
  bool show(scrlog* window, const ScreenColors& colors);
  // The window as it is now, drawn again; nothing when not shown.
  void hide();
  bool shown() const { return window_ != nullptr; }

 private:
  scrlog* window_ = nullptr;
};

}  // namespace ltr
