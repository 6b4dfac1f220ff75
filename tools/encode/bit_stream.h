// Bit streams as a site sends them: bursts (sync + frame bits) back to back
// or apart, separated by dotting (1 0 1 0 ...), which carries the falling
// edges bit recovery keeps in step on and never contains the sync word.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/encode/frame_encoder.h"

namespace ltr {

using BitStream = std::vector<std::uint8_t>;  // one bit per element, first sent first

void appendSync(BitStream& bits);
void appendFrame(BitStream& bits, const EncodedFrame& frame);  // sync + frame bits
void appendDotting(BitStream& bits, int count);

// Enough bits after a frame for the framer to have seen it (its leading sync
// reaches age 68 only 77 bits after the sync began).
constexpr int kFrameTailBits = 80;

// Dotting, the frames back to back, then one more sync so the last frame too
// has its trailing sync, then a tail.
BitStream backToBack(const std::vector<EncodedFrame>& frames, int leadInBits = 40);

// Each frame alone, with gapBits of dotting before and after (no trailing sync).
BitStream isolated(const std::vector<EncodedFrame>& frames, int gapBits = kFrameTailBits);

}  // namespace ltr
