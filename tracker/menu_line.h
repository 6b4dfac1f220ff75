// Rows 42 and 43, the tracker's menu line and message line: every text is
// formatted whole, padded or cut to 79 characters and written in one call.
#pragma once

#include <cstddef>

namespace ltr {

constexpr int kMenuRow = 42;
constexpr int kMessageRow = 43;
constexpr std::size_t kMenuWidth = 79;

// Key codes the menus read (the cursor keys as the prefix turns them).
enum MenuKey : int {
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyLineFeed = 10,
  kKeyReturn = 13,
  kKeyCtrlN = 14,
  kKeyEscape = 27,
  kKeyUp = 512,
  kKeyDown = 513,
  kKeyLeft = 514,
  kKeyRight = 516,
  kKeyInsert = 517,
  kKeyDelete = 518,
  kKeyHome = 519,
  kKeyEnd = 520,
  kKeyF1 = 521,
};

// Padded with blanks or cut to 79 characters, at column 1.
void writeMenuLine(int row, int color, const char* text);
void clearMessageLine(int color);
// Text at a row and column in a colour, as it is.
void writeAt(int row, int col, int color, const char* text);

// The number in text as the standard "%u" / "%x" conversions read it
// (leading blanks, then digits), refused above max: false when there is none.
bool readNumber(const char* text, int base, unsigned long max, unsigned long& value);

}  // namespace ltr
