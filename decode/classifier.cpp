#include "decode/classifier.h"

#include <bit>

#include "decode/checksum_tables.h"

namespace ltr {

namespace {

// Burst bit i of a frame word.
inline unsigned dataBit(std::uint64_t w, int i) { return static_cast<unsigned>(w >> (62 - i)) & 1u; }

std::uint32_t tableChecksum(std::uint64_t w, const std::uint8_t* table, int size) {
  std::uint32_t c = 0;
  for (int i = 0; i < size; ++i)
    if (dataBit(w, i)) c ^= table[i];
  return c;
}

// 1 bits among burst bits 0..count-1.
int onesAmong(std::uint64_t w, int count) {
  const std::uint64_t mask = ((1ull << count) - 1) << (63 - count);
  return std::popcount(w & mask);
}

}  // namespace

FrameClassifier::FrameClassifier(const DecoderProfile& profile, MultiNetLearning& learning)
    : learnsFromCleanFrames_(profile.multiNetLearnsFromCleanFrames), learning_(learning) {}

std::uint32_t FrameClassifier::classifyWithoutLearning(std::uint64_t w) const {
  MultiNetLearning scratch = learning_;
  FrameClassifier probe(learnsFromCleanFrames_, scratch);
  return probe.classify(w);
}

std::uint32_t FrameClassifier::classify(std::uint64_t w) {
  using namespace classifierFlag;
  std::uint32_t flags = 0;

  const std::uint32_t reg =
      (tableChecksum(w, regularTable.data(), static_cast<int>(regularTable.size())) ^
       static_cast<std::uint32_t>(w >> 32)) & 0x7Fu;
  if (reg == 0x7F) flags |= regularInverted;
  else if (reg != 0) flags |= regularWrong;

  flags |= classifyMultiNet(w);

  const std::uint32_t pc =
      tableChecksum(w, passportTable.data(), static_cast<int>(passportTable.size()));
  if (onesAmong(w, kPassportBits) & 1) flags |= passportParity;
  if (((pc ^ static_cast<std::uint32_t>(w >> 4)) & 0x7Fu) != 0) flags |= passportWrong;
  return flags;
}

// Check-byte bit 7 is the parity bit, so the difference carries the parity
// verdict there, as the acceptance step reads crcXor. Comparing that bit with
// the table's bit 7 instead would split one system's difference in two by
// the parity of its data, and the learning would never settle.
std::uint32_t FrameClassifier::classifyMultiNet(std::uint64_t w) {
  using namespace classifierFlag;
  std::uint32_t flags = 0;
  const std::uint32_t c = tableChecksum(w, multiNetTableLow7.data(), 50);
  const bool parityWrong = (onesAmong(w, kMultiNetBits) & 1) == 0;
  const std::uint32_t received = static_cast<std::uint32_t>(w >> 5) & 0x7Fu;
  std::uint32_t diff = c ^ received;
  if (diff != 0) flags |= multiNetDiff;
  if (parityWrong) diff |= 0x80u;
  if (parityWrong) flags |= multiNetParity;
  // The line's own patterns after a sync (dotting, a parked pin) are no
  // system's frame whatever their check: they neither pass nor teach.
  if (looksLikeTheLine(w)) {
    flags |= multiNetNoMatch;
    if (parityWrong) flags |= multiNetNoMatchParity;
    return flags;
  }
  // A clean frame (difference 0) never counts as a no-match.
  const bool clean = (flags & (multiNetDiff | multiNetParity)) == 0;
  if (clean && !learnsFromCleanFrames_) return flags;

  if (diff != learning_.crcXor) {
    if (diff == learning_.previousCrcDiff && learning_.mayRelearnCrcXor()) {
      learning_.setCrcXor(static_cast<std::uint8_t>(diff));
    } else if (!clean) {
      flags |= multiNetNoMatch;
      if (parityWrong) flags |= multiNetNoMatchParity;
    }
  }
  learning_.previousCrcDiff = static_cast<std::uint16_t>(diff);
  return flags;
}

bool FrameClassifier::passes(std::uint32_t flags, FrameFormat format) {
  using namespace classifierFlag;
  switch (format) {
    case FrameFormat::regular: return (flags & regularWrong) == 0;
    case FrameFormat::multiNet: return (flags & multiNetNoMatch) == 0;
    case FrameFormat::passport: return (flags & (passportWrong | passportParity)) == 0;
  }
  return false;
}

}  // namespace ltr
