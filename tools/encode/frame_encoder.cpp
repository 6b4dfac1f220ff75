#include "tools/encode/frame_encoder.h"

#include <bit>

#include "tools/encode/check_codes.h"

namespace ltr {

namespace {

// Appends a field of `width` bits, most significant first.
struct BitPacker {
  std::uint64_t bits = 0;
  int count = 0;
  void put(unsigned value, int width) {
    bits = (bits << width) | (value & ((1ull << width) - 1));
    count += width;
  }
};

// XOR of the table entries of the 1 bits of `data` (`count` bits, bit 0 first).
template <std::size_t N>
unsigned checksumOf(std::uint64_t data, int count, const std::array<std::uint8_t, N>& table) {
  unsigned c = 0;
  for (int i = 0; i < count && i < static_cast<int>(N); ++i)
    if ((data >> (count - 1 - i)) & 1u) c ^= table[static_cast<std::size_t>(i)];
  return c;
}

// Data bit i sits at frame-word bit 62 - i, so the repeated byte lines up there.
std::uint64_t scrambleMask(std::uint8_t pattern, int count) {
  std::uint64_t mask = 0;
  for (int i = 0; i < count; ++i) {
    const int wordBit = 62 - i;
    mask = (mask << 1) | ((pattern >> (wordBit % 8)) & 1u);
  }
  return mask;
}

}  // namespace

EncodedFrame encodeRegular(const RegularFields& f) {
  BitPacker p;
  p.put(f.area, 1);
  p.put(f.channel, 5);
  p.put(f.home, 5);
  p.put(f.group, 8);
  p.put(f.free, 5);
  p.put(checksumOf(p.bits, p.count, codes::kRegular), 7);
  return {FrameFormat::regular, p.bits, p.count};
}

EncodedFrame encodeMultiNet(const MultiNetFields& f, MultiNetScrambling s) {
  BitPacker p;
  p.put(f.leadBit, 1);
  p.put(f.channel, 10);
  p.put(f.home, 5);
  p.put(f.group, 8);
  p.put(f.free, 10);
  p.put(f.userId, 13);
  p.put(f.tailField, 3);
  p.bits ^= scrambleMask(s.dataXorByte, p.count);
  const unsigned check = (checksumOf(p.bits, p.count, codes::kMultiNetTracker) ^ s.crcXor) & 0x7Fu;
  // Check-byte bit 7 makes the count of 1 bits odd; crcXor bit 7 sends it even.
  const int ones = std::popcount(p.bits) + std::popcount(check);
  unsigned top = (ones & 1) ? 0u : 1u;
  top ^= (s.crcXor >> 7) & 1u;
  p.put(top, 1);
  p.put(check, 7);
  return {FrameFormat::multiNet, p.bits, p.count};
}

bool monitorByteAgrees(const EncodedFrame& f, MultiNetScrambling s) {
  if (f.format != FrameFormat::multiNet) return true;
  const unsigned c = checksumOf(f.bits >> 8, 50, codes::kMultiNetMonitor) ^ s.crcXor;
  return ((c >> 7) & 1u) == f.bit(50);
}

EncodedFrame encodePassport(const PassportFields& f) {
  BitPacker p;
  p.put(f.dcc, 2);
  p.put(f.channel, 11);
  p.put(f.site, 7);
  p.put(f.id, 16);
  p.put(f.messageType, 4);
  p.put(f.free, 11);
  // Every entry has an odd number of 1 bits, so the whole frame's count is even.
  p.put(checksumOf(p.bits, p.count, codes::kPassport), 8);
  return {FrameFormat::passport, p.bits, p.count};
}

EncodedFrame flipBurstBit(EncodedFrame frame, int burstBit) {
  if (burstBit >= 0 && burstBit < frame.bitCount) frame.bits ^= 1ull << (frame.bitCount - 1 - burstBit);
  return frame;
}

EncodedFrame damaged(EncodedFrame frame, Damage damage) {
  switch (damage) {
    case Damage::dataBit: return flipBurstBit(frame, 1);
    case Damage::checkBit: return flipBurstBit(frame, frame.bitCount - 1);
    case Damage::parityBit:
      // Regular LTR has no parity; its last check bit stands in.
      if (frame.format == FrameFormat::regular) return flipBurstBit(frame, frame.bitCount - 1);
      return flipBurstBit(frame, frame.bitCount - 8);
    case Damage::invertChecksum: frame.bits ^= 0x7Fu; return frame;
  }
  return frame;
}

}  // namespace ltr
