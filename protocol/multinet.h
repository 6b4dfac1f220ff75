// Multi-Net: what one burst means, once the decoder has descrambled it.
//
// 58 bits after the sync, bit 0 first:
//   L CCCCCCCCCC HHHHH GGGGGGGG FFFFFFFFFF UUUUUUUUUUUUU TTT PKKKKKKK
//   L lead bit, C LCN, H home, G group, F free LCN, U user ID, T tail,
//   P check-byte bit 7 (the parity bit), K checksum; 1 bits 0-57 odd
//
// A system XORs a constant into its check byte and a repeated byte into its
// data; the decoder learns both (dataXor, crcXor). Homes are 1..30; LCN 1021
// marks an unkey; group 255 with user 8191 an idle channel.
#pragma once

#include <cstdint>

#include "decode/ltr_burst.h"

namespace ltr {

inline constexpr int kMultiNetMaxHome = 30;
inline constexpr int kMultiNetUnkeyLcn = 1021;
inline constexpr int kMultiNetMaxUser = 8190;
inline constexpr int kMultiNetIdleUser = 0x1FFF;  // 8191
inline constexpr int kMultiNetMaxGroup = 254;
inline constexpr int kMultiNetIdleGroup = 255;
inline constexpr int kMultiNetCwIdGroup = 238;

enum class MultiNetKind {
  call,     // group 1..254, user up to 8190, on the burst's LCN
  unkey,    // the same on LCN 1021: the call on the free LCN ended
  idle,     // group 255, user 8191
  unknown,  // a home outside 1..30 or any other combination
};

MultiNetKind multiNetKind(const LtrBurst& b);

// What a site model does with a good burst's LCN: a CW Id (group 238), a
// call (group below 255, user below 8191), the data channel (the idle
// pattern on an LCN other than the free one), or nothing.
enum class MultiNetChannelUse { cwId, call, dataChannel, none };
MultiNetChannelUse multiNetChannelUse(const LtrBurst& b);
// A free LCN of 1021 or more drops the burst for a site model.
inline bool multiNetFreeUsable(const LtrBurst& b) { return b.free < kMultiNetUnkeyLcn; }

// Nothing is known of a system until both values are learned.
inline bool multiNetLearned(std::uint64_t dataXor, std::uint8_t crcXor) { return dataXor != 0 && crcXor != 0; }
// The site id: bits 8-15 of the data XOR above the check XOR.
inline int multiNetSiteId(std::uint64_t dataXor, std::uint8_t crcXor) {
  return static_cast<int>(((dataXor >> 8) & 0xFFu) << 8 | crcXor);
}

}  // namespace ltr
