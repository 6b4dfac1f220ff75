#include "decode/decoder.h"

namespace ltr {

Decoder::Decoder(const DecoderProfile& profile)
    : profile_(profile),
      classifier_(profile_, learning_),
      checkers_(learning_),
      framer_(profile_, classifier_),
      bits_(framer_) {
  framer_.setHandler([this](std::uint64_t word, int length) { return onFrame(word, length); });
}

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

namespace {

// Where the profile asks, a burst that is not good never reads as 0 to the
// framer: a rejected Multi-Net burst may keep a checksum difference of 0.
int framerAnswerOf(const CheckedBurst& c, bool rejectedAlwaysCountsBad) {
  if (c.good) return 0;
  if (!rejectedAlwaysCountsBad) return c.burst.crcError;
  return c.burst.crcError != 0 ? c.burst.crcError : 1;
}

}  // namespace

const CheckedBurst& Decoder::checkFrame(std::uint64_t frameWord, int frameLength) {
  CheckedBurst& c = checked_;
  c.format = formatOfLength(frameLength);
  c.frameLength = frameLengthOf(c.format);
  c.frameWord = frameWord;
  if (c.format == FrameFormat::passport && profile_.clearsMultiNetXorsOnPassport) learning_.clearXors();
  checkers_.checkFrame(c.format, frameWord, c.burst);
  c.burst.frameState = framer_.frameState();
  c.good = c.format == FrameFormat::multiNet ? checkers_.acceptMultiNet(frameWord, c.burst) : c.burst.good();
  c.dataXor = learning_.dataXor;
  c.crcXor = learning_.crcXor;
  c.descrambledWord = c.format == FrameFormat::multiNet ? frameWord ^ c.dataXor : frameWord;
  c.framerAnswer = framerAnswerOf(c, profile_.rejectedAlwaysCountsBad);
  return c;
}

int Decoder::onFrame(std::uint64_t frameWord, int frameLength) {
  if (chooser_) {
    const int chosen = chooser_(frameLength);
    if (chosen != frameLength) {
      framer_.setFrameLength(chosen);
      frameLength = chosen;
    }
  }
  const CheckedBurst& c = checkFrame(frameWord, frameLength);
  if (handler_) handler_(c);
  return c.framerAnswer;
}

std::uint64_t settleStillLine(Decoder& decoder, const EdgeRing& ring, std::uint64_t nowCounts) {
  const std::int64_t after = decoder.settleAfter();
  if (after < 0) return 0;
  // edgeTime falls as time goes on; a stamp ahead of now counts as no stillness.
  const auto still = static_cast<std::int32_t>(ring.previousTimestamp() - edgeTimeOfCounts(nowCounts));
  const std::uint32_t stillCounts = still > 0 ? static_cast<std::uint32_t>(still) : 0u;
  if (decoder.settle(stillCounts)) return 0;
  return nowCounts + static_cast<std::uint64_t>(after - stillCounts);
}

}  // namespace ltr
