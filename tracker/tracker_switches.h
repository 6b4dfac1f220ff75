// The tracker's on/off settings that the key commands toggle and a site's
// system file restores (its OPTIONS= and THRESHOLD= lines).
#pragma once

#include <array>
#include <cstdint>

#include "tracker/channel_timers.h"

namespace ltr {

struct TrackerSwitches {
  std::int32_t seekNew = 0;
  std::int32_t verbose = 1;
  std::uint32_t delayTicks = kHangTimeTicks;  // 0: no hang time
  std::int32_t frameIndicator = 0;
  std::int32_t lockIndicator = 0;
  std::uint8_t scanThreshold = 50;

  // "nVDf" and the like: upper case where the setting is on, then NUL.
  std::array<char, 5> optionLetters() const;
  // Applies N/n, V/v, D/d, F/f in turn; other characters are skipped.
  // Switching the frame indicator off blanks its two characters on row 1.
  void applyOptionLetters(const char* text, int normalColor);
};

}  // namespace ltr
