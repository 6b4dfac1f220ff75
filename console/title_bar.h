// Title bars that separate the screen's regions.
#pragma once

#include <string>

namespace ltr {

// The 79-character bar: (79 - length) / 2 dashes, the title, dashes to 79; cut to 79.
std::string titleBarText(const char* title);
// Writes the bar at the row, column 1, in the quiet colour.
void drawTitleBar(int row, const char* title);

}  // namespace ltr
