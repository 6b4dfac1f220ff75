// Regular LTR (and LTR-Net, which rides on it): what one burst means.
//
// 31 bits after the sync, bit 0 first:
//   A CCCCC HHHHH GGGGGGGG FFFFF KKKKKKK
//   A area, C go-to channel, H home repeater, G group, F free channel,
//   K checksum (complemented on some systems)
//
// Repeaters are numbered 1..20. Go-to 31 is an extended unkey of the
// channel in F; groups 253, 254 and 255 are the CW Id, the LTR-Net CW Id
// and the idle/unkey group.
#pragma once

#include <cstdint>

#include "decode/ltr_burst.h"

namespace ltr {

inline constexpr int kRegularMaxRepeater = 20;
inline constexpr int kRegularExtendedChannel = 31;
inline constexpr int kRegularMaxExtendedGroup = 250;
inline constexpr int kRegularMaxUserGroup = 252;
inline constexpr int kRegularCwIdGroup = 253;
inline constexpr int kLtrNetCwIdGroup = 254;
inline constexpr int kRegularIdleGroup = 255;

enum class RegularKind {
  call,           // group 1..252 on the go-to channel
  cwId,           // group 253, go-to = home
  ltrNetCwId,     // group 254, go-to = home
  idle,           // group 255, go-to = home = free
  groupUnkey,     // group 255, go-to = home, another free channel
  extendedUnkey,  // go-to 31, group 1..250: the free channel's call ended
  extendedCwId,   // go-to 31, group 253
  unknown,        // anything else
};

// A burst whose channel numbers lie outside the repeater range (go-to or
// home outside 1..20, free above 20) is one of the extended kinds or unknown.
bool regularInRange(const LtrBurst& b);
RegularKind regularKind(const LtrBurst& b);

// What a site model takes from a good burst: channel numbers it can use
// (go-to 1..20, free 0..20), a group call (any group below 253, 0 included),
// and the site id, the area bit.
bool regularChannelsUsable(const LtrBurst& b);
bool regularStartsCall(const LtrBurst& b);
inline int regularSiteId(const LtrBurst& b) { return b.area; }

// LTR-Net shows itself by an area bit that alternates over the last four
// good bursts of a locked site (history: newest bit 0).
inline bool ltrNetAreaPattern(std::uint16_t areaHistory) {
  const unsigned last4 = areaHistory & 0xFu;
  return last4 == 0b0101 || last4 == 0b1010;
}

}  // namespace ltr
