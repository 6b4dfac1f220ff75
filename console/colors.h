// Colour roles of every screen, set once from TRACKCOLORS, read everywhere.
#pragma once

#include <cstdint>

namespace ltr {

struct ScreenColors {
  std::uint16_t backgroundColor = 0;  // the screen background
  std::uint16_t quietColor = 2;       // menus, prompts, labels, title bars
  std::uint16_t normalColor = 7;      // values and data
  std::uint16_t activeColor = 10;     // calls in progress, the burst display
  std::uint16_t warnColor = 14;       // warnings on the status line
  std::uint16_t errorColor = 12;      // the quit prompt, data-lost warnings
};

// The program's one set of colours.
ScreenColors& screenColors();

// A designation's colour 0..63: the part given to setTextColor (colour, +16 blink).
constexpr int designationTextColor(int color) { return color & 31; }
// Its +32 bit: a call of that ID sounds the alert tone.
constexpr bool designationBeeps(int color) { return (color & 32) != 0; }

}  // namespace ltr
