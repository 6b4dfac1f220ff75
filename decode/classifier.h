// Quick guess of a frame's format from its check fields, for frames seen
// with a single sync. Also where the Multi-Net check-byte XOR is learned.
#pragma once

#include <cstdint>

#include "decode/decoder_profile.h"
#include "decode/multinet_learning.h"

namespace ltr {

namespace classifierFlag {
constexpr std::uint32_t regularWrong = 0x01;
constexpr std::uint32_t regularInverted = 0x02;
constexpr std::uint32_t multiNetDiff = 0x10;
constexpr std::uint32_t multiNetParity = 0x20;
constexpr std::uint32_t multiNetNoMatch = 0x40;
constexpr std::uint32_t multiNetNoMatchParity = 0x80;
constexpr std::uint32_t passportWrong = 0x100;
constexpr std::uint32_t passportParity = 0x200;
}  // namespace classifierFlag

class FrameClassifier {
 public:
  FrameClassifier(const DecoderProfile& profile, MultiNetLearning& learning);

  // Flags of classifierFlag; updates crcXor and previousCrcDiff only.
  std::uint32_t classify(std::uint64_t frameWord);

  // The same flags with nothing learned.
  std::uint32_t classifyWithoutLearning(std::uint64_t frameWord) const;

  // Whether the single-sync fall-back may take the frame as this format.
  static bool passes(std::uint32_t flags, FrameFormat format);

 private:
  FrameClassifier(bool learnsFromCleanFrames, MultiNetLearning& learning)
      : learnsFromCleanFrames_(learnsFromCleanFrames), learning_(learning) {}
  std::uint32_t classifyMultiNet(std::uint64_t frameWord);

  bool learnsFromCleanFrames_;
  MultiNetLearning& learning_;
};

}  // namespace ltr
