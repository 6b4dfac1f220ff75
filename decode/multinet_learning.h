// What the decoder learns from Multi-Net traffic: the constant a system
// XORs into its check byte, and the byte pattern it XORs into its data.
// Shared by the classifier, the acceptance step and the displays.
#pragma once

#include <cstdint>

namespace ltr {

struct MultiNetLearning {
  std::uint8_t crcXor = 0;                // bits 0-6 checksum difference, bit 7 parity flag
  std::uint16_t previousCrcDiff = 0xFFFF; // no difference can be 0xFFFF
  std::uint64_t dataXor = 0;              // one byte repeated eight times once learned
  std::uint64_t previousXorCandidate = 0;
  std::uint32_t multiNetRejects = 0;      // consecutive rejections
  std::uint32_t previousRejectDiff = 0;
  // The current crcXor has taken a frame since it was set. A difference
  // that repeats then is more likely the same damage twice (the slicer errs
  // alike on alike bits) than a new system: it is learned only once the
  // current value has failed on kRejectsBeforeRelearning frames in a row.
  // At 4 dB a run of two or three failures is the rule, and a value taught
  // by damage lets damaged frames through: Multi-Net at 4 dB, 10,000 frames,
  // 2 failures: 15 never-sent frames and 704 decoded; 6: 10 and 876.
  bool crcXorProven = false;

  // The burst monitor does this on every Passport frame; the tracker on a new site.
  void clearXors() {
    dataXor = 0;
    crcXor = 0;
    crcXorProven = false;
  }
  void setCrcXor(std::uint8_t value) {
    crcXor = value;
    crcXorProven = false;
  }
  bool mayRelearnCrcXor() const { return !crcXorProven || multiNetRejects >= kRejectsBeforeRelearning; }
  static constexpr std::uint32_t kRejectsBeforeRelearning = 6;
};

// Most bits of the line's own patterns that a Multi-Net frame's 58 bits may
// miss and still be taken for the line. What teaches is the word that recurs
// exactly, which noise never gives; a site's frame of small values is
// already 9 or more bits from a still line.
inline constexpr int kLineLikeMisses = 2;

// Whether the 58 bits after a sync (frame word bits 62-5) are what the line
// gives without a transmitter, but for a glitch or two: dotting (every
// transmission's tail) or a still level (the slicer's pin parked once the
// carrier drops). Every transmission's end repeats such a word exactly, so
// its difference recurs: learned, or matched by a check XOR learned by
// chance, it would pass at every end. It is no frame and teaches nothing.
// A site's frame comes this close only with every field at 0, at its top or
// in dotting, and its check byte on the same pattern.
bool looksLikeTheLine(std::uint64_t frameWord);

}  // namespace ltr
