// Frames of each format from field values, as a real site would send them,
// and deliberately damaged ones. A frame is the bits after the sync, burst
// bit 0 most significant; the bit layouts are drawn in protocol/.
#pragma once

#include <cstdint>

#include "decode/frame_format.h"

namespace ltr {

struct EncodedFrame {
  FrameFormat format = FrameFormat::regular;
  std::uint64_t bits = 0;  // burst bit 0 at bit (bitCount - 1)
  int bitCount = 0;        // 31, 58 or 59

  // Burst bit i (0 = first after the sync).
  unsigned bit(int i) const { return static_cast<unsigned>(bits >> (bitCount - 1 - i)) & 1u; }
  // As the framer hands it over: burst bit i at word bit 62 - i, sync bit 8 at 63.
  std::uint64_t frameWord() const { return bits << (63 - bitCount); }
};

struct RegularFields {
  unsigned area = 0, channel = 0, home = 0, group = 0, free = 0;
};

struct MultiNetFields {
  unsigned leadBit = 0, channel = 0, home = 0, group = 0, free = 0, userId = 0, tailField = 0;
};

struct PassportFields {
  unsigned dcc = 0, channel = 0, site = 0, id = 0, messageType = 0, free = 0;
};

// What a Multi-Net system XORs into its frames. crcXor bits 0-6 go into the
// checksum, bit 7 = 1 sends an even count of 1 bits; dataXorByte, repeated
// over the frame word's bytes, scrambles the data bits 0-49.
struct MultiNetScrambling {
  std::uint8_t crcXor = 0;
  std::uint8_t dataXorByte = 0;
};

// Field values are cut to their widths. Multi-Net's check-byte bit 7 is set
// by the parity rule.
EncodedFrame encodeRegular(const RegularFields& f);
EncodedFrame encodeMultiNet(const MultiNetFields& f, MultiNetScrambling s = {});
EncodedFrame encodePassport(const PassportFields& f);

// The 64-bit data XOR the decoder learns for a pattern byte.
constexpr std::uint64_t repeatedByte(std::uint8_t b) { return 0x0101010101010101ull * b; }

enum class Damage {
  dataBit,         // burst bit 1 flipped after the check field was made
  checkBit,        // last check bit flipped
  parityBit,       // Multi-Net / Passport: check-byte bit 7 flipped (parity wrong)
  invertChecksum,  // Regular: checksum complemented (still good)
};

EncodedFrame damaged(EncodedFrame frame, Damage damage);
EncodedFrame flipBurstBit(EncodedFrame frame, int burstBit);

}  // namespace ltr
