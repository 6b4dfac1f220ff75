#include "tools/encode/bit_stream.h"

namespace ltr {

void appendSync(BitStream& bits) {
  for (int i = kSyncBits - 1; i >= 0; --i) bits.push_back(static_cast<std::uint8_t>((kSyncWord >> i) & 1u));
}

void appendFrame(BitStream& bits, const EncodedFrame& frame) {
  appendSync(bits);
  for (int i = 0; i < frame.bitCount; ++i) bits.push_back(static_cast<std::uint8_t>(frame.bit(i)));
}

void appendDotting(BitStream& bits, int count) {
  for (int i = 0; i < count; ++i) bits.push_back(static_cast<std::uint8_t>((i & 1) == 0));
}

BitStream backToBack(const std::vector<EncodedFrame>& frames, int leadInBits) {
  BitStream bits;
  appendDotting(bits, leadInBits);
  for (const EncodedFrame& f : frames) appendFrame(bits, f);
  appendSync(bits);
  appendDotting(bits, kFrameTailBits);
  return bits;
}

BitStream isolated(const std::vector<EncodedFrame>& frames, int gapBits) {
  BitStream bits;
  for (const EncodedFrame& f : frames) {
    appendDotting(bits, gapBits);
    appendFrame(bits, f);
  }
  appendDotting(bits, gapBits);
  return bits;
}

}  // namespace ltr
