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
  // Fast following: a call ends at its unkey and the receiver is steered
  // on every change of a call's state. Off unless TRACKFASTFOLLOW=1 (its
  // value at start, kept to know when a site's file must record it).
  std::int32_t fastFollow = 0;
  std::int32_t fastFollowAtStart = 0;

  void startFastFollow(bool on) { fastFollow = fastFollowAtStart = on ? 1 : 0; }

  // "nVDf" and the like: upper case where the setting is on, then NUL. A
  // fifth letter, U or u, while fast following is on or was on at start.
  std::array<char, 6> optionLetters() const;
  // Applies N/n, V/v, D/d, F/f, U/u in turn; other characters are skipped.
  // Switching the frame indicator off blanks its two characters on row 1.
  void applyOptionLetters(const char* text, int normalColor);
};

}  // namespace ltr
