#include "decode/decoder.h"

namespace ltr {

Decoder::Decoder(const DecoderProfile& profile)
    : profile_(profile),
      classifier_(profile_, learning_),
      checkers_(profile_, learning_),
      framer_(profile_, classifier_),
      bits_(framer_) {}

std::uint32_t Decoder::drain(const EdgeRing& ring, std::uint32_t& readIndex) {
  std::uint32_t taken = 0;
  while (taken < profile_.drainPerPass && !ring.empty(readIndex)) {
    bits_.drainOne(ring.take(readIndex));
    ++taken;
  }
  if (profile_.countsDrainOverruns && taken == profile_.drainPerPass && !ring.empty(readIndex))
    ++drainOverruns_;
  return taken;
}

bool Decoder::checkFrame(std::uint64_t frameWord, int frameLength) {
  const FrameFormat format = formatOfLength(frameLength);
  checkers_.checkFrame(format, frameWord, burst_);
  burst_.frameState = framer_.frameState();
  if (format == FrameFormat::multiNet) return checkers_.acceptMultiNet(frameWord, burst_);
  return burst_.crcError == 0 && burst_.parityError == 0;
}

}  // namespace ltr
