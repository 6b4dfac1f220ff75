// Bit-serial checkers, one per format: they take a frame's bits from burst
// bit 0 on, then fill an LtrBurst with its fields and check results. Each
// format's bit layout is drawn at the top of its file in protocol/.
#pragma once

#include <cstdint>

#include "decode/frame_format.h"
#include "decode/ltr_burst.h"
#include "decode/multinet_learning.h"

namespace ltr {

// One format's running state: stored bits, count, checksum, 1-bit count.
class BitSerialChecker {
 public:
  BitSerialChecker(int bufferBits, const std::uint8_t* table, int tableSize);

  // Bits beyond the buffer are ignored.
  void take(unsigned bit) {
    if (taken_ >= bufferBits_) return;
    bits_ = (bits_ << 1) | (bit & 1u);
    if (bit & 1u) {
      ++ones_;
      if (taken_ < tableSize_) checksum_ ^= table_[taken_];
    }
    ++taken_;
  }

  // Stored bits left-aligned to the buffer's size (missing bits read 0).
  std::uint64_t stored() const;
  std::uint32_t checksum() const { return checksum_; }
  int ones() const { return ones_; }
  int taken() const { return taken_; }
  void clear();

 private:
  std::uint64_t bits_ = 0;
  std::uint32_t checksum_ = 0;
  int ones_ = 0;
  int taken_ = 0;
  int bufferBits_;
  const std::uint8_t* table_;
  int tableSize_;
};

class BurstCheckers {
 public:
  explicit BurstCheckers(MultiNetLearning& learning);

  void checkRegular(unsigned bit) { regular_.take(bit); }
  void checkMultiNet(unsigned bit) { multiNet_.take(bit); }
  void checkPassport(unsigned bit) { passport_.take(bit); }

  // End the frame: fill the burst's fields and check results, clear the checker.
  void finishRegular(LtrBurst& burst);
  void finishMultiNet(LtrBurst& burst);
  void finishPassport(LtrBurst& burst);

  // After finishMultiNet on the frame: learns the data XOR, descrambles the
  // fields into the burst and clears its errors when accepted.
  bool acceptMultiNet(std::uint64_t frameWord, LtrBurst& burst);

  // Feeds the frame word's bits (62 down) through one format's checker and finishes.
  void checkFrame(FrameFormat format, std::uint64_t frameWord, LtrBurst& burst);

 private:
  void learnDataXor(std::uint64_t frameWord);
  void rejectMultiNet(const LtrBurst& burst);

  BitSerialChecker regular_;
  BitSerialChecker multiNet_;
  BitSerialChecker passport_;
  MultiNetLearning& learning_;
};

}  // namespace ltr
