// The channel line: usage flags, frequency, then by state the call fields,
// the CW Id note or blanks. Column 12 belongs to the receiver's tuning mark.
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "tracker/frequency_assignment.h"
#include "tracker/channel_line.h"

namespace ltr {

namespace {

constexpr int kTailColumn = kTuningMarkColumn + 1;
constexpr int kTailWidth = 80 - kTuningMarkColumn;

void put(int row, int col, int color, const char* text, std::size_t n) {
  setTextColor(color);
  setTextPosition(row, col);
  outChars(text, n);
}

// n characters of the frequency text from `from`, blank where it is short.
void putText(int row, int col, int color, const char* text, int from, int n) {
  char buf[16] = {};
  const std::size_t len = strnlen(text, 12);
  for (int i = 0; i < n; ++i) {
    const auto at = static_cast<std::size_t>(from + i);
    buf[i] = at < len ? text[at] : ' ';
  }
  put(row, col, color, buf, static_cast<std::size_t>(n));
}

void putPadded(int row, int col, int color, const char* text, int width) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%-*.*s", width, width, text);
  put(row, col, color, buf, static_cast<std::size_t>(width));
}

}  // namespace

void frequencyAssignment::drawLine(const ChannelLook& look) {
  const int row = screenRow, col = screenColumn;
  const int flagsColor = state == kChannelCwId ? (everActive != 0 ? look.activeColor : look.quietColor)
                                               : (everActive != 0 ? look.normalColor : look.quietColor);
  switch (state) {
    case kChannelData:
      putText(row, col, kDataChannelColor, tuning.frequencyText, 0, 11);
      putPadded(row, col + kTailColumn - 1, kDataChannelColor, "", kTailWidth);
      break;
    case kChannelCwId:
      putText(row, col, flagsColor, tuning.frequencyText, 0, 3);
      putText(row, col + 3, look.quietColor, tuning.frequencyText, 3, 8);
      putPadded(row, col + kTailColumn - 1, look.quietColor, "   CW Id", kTailWidth);
      break;
    case kChannelActive:
    case kChannelHang:
      putText(row, col, flagsColor, tuning.frequencyText, 0, 3);
      putText(row, col + 3, state == kChannelActive ? look.activeColor : look.quietColor, tuning.frequencyText, 3, 8);
      drawCallFields(look);
      if (state == kChannelActive && look.activeCallDrawn) look.activeCallDrawn(*this);
      break;
    default:
      putText(row, col, flagsColor, tuning.frequencyText, 0, 3);
      putText(row, col + 3, look.quietColor, tuning.frequencyText, 3, 8);
      putPadded(row, col + kTailColumn - 1, look.quietColor, "", kTailWidth);
      break;
  }
  redraw = 0;
}

}  // namespace ltr

namespace ltr {

void frequencyAssignment::drawTuningMark(char mark, int color, std::uint16_t row) const {
  setTextPosition(row, screenColumn + kTuningMarkColumn - 1);
  setTextColor(color & 0x1F);
  putChar(mark);
}

}  // namespace ltr
