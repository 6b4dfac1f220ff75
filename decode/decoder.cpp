#include "decode/decoder.h"

namespace ltr {

Decoder::Decoder(const DecoderProfile& profile)
    : profile_(profile),
      classifier_(profile_, learning_),
      checkers_(profile_, learning_),
      framer_(profile_, classifier_),
      bits_(framer_) {}

namespace {

struct RingReader {
  const EdgeRing& ring;
  std::uint32_t& readIndex;
  bool empty() const { return ring.empty(readIndex); }
  EdgeSample take() { return ring.take(readIndex); }
};

}  // namespace

std::uint32_t Decoder::drain(const EdgeRing& ring, std::uint32_t& readIndex) {
  RingReader reader{ring, readIndex};
  return drainFrom(reader);
}

bool Decoder::checkFrame(std::uint64_t frameWord, int frameLength) {
  const FrameFormat format = formatOfLength(frameLength);
  checkers_.checkFrame(format, frameWord, burst_);
  burst_.frameState = framer_.frameState();
  if (format == FrameFormat::multiNet) return checkers_.acceptMultiNet(frameWord, burst_);
  return burst_.good();
}

}  // namespace ltr
