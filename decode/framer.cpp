#include "decode/framer.h"

namespace ltr {

namespace {

// Age of the first bit of each format's trailing sync.
constexpr int trailingSyncAge(FrameFormat f) {
  return f == FrameFormat::regular ? 36 : f == FrameFormat::multiNet ? 9 : 8;
}

constexpr FrameFormat kSearchOrder[] = {FrameFormat::regular, FrameFormat::multiNet,
                                        FrameFormat::passport};

}  // namespace

Framer::Framer(const DecoderProfile& profile, FrameClassifier& classifier)
    : fallback_(profile.fallback),
      countsRecentGoodFrames_(profile.countsRecentGoodFrames),
      classifier_(classifier) {}

bool Framer::leadingSyncPresent() const { return ((bitHistoryHigh_ >> 4) & 0x1FFu) == kSyncWord; }

bool Framer::trailingSyncMatches(FrameFormat format) const {
  const int lowestAge = trailingSyncAge(format) - (kSyncBits - 1);
  return ((bitHistoryLow_ >> lowestAge) & 0x1FFu) == kSyncWord;
}

void Framer::pushBit(unsigned bit) {
  bitHistoryHigh_ = (bitHistoryHigh_ << 1) | (bitHistoryLow_ >> 63);
  bitHistoryLow_ = (bitHistoryLow_ << 1) | (bit & 1u);
  if (leadingSyncPresent() && !examineFrame()) return;
  if (bitsSinceFrame_ < bitsSinceFrameLimit) ++bitsSinceFrame_;
}

// A leading sync is in place. False when the hand-over dropped to hunting.
bool Framer::examineFrame() {
  const auto length = static_cast<std::uint32_t>(frameLength_);
  if (frameState_ == 0 ||
      (!trailingSyncMatches(static_cast<FrameFormat>(frameState_)) && bitsSinceFrame_ >= length)) {
    return search() ? handOver() : true;
  }
  if (bitsSinceFrame_ < length) return true;  // a sync inside the frame
  bitsSinceFrame_ = 0;
  classifier_.classify(frameWord());  // for the Multi-Net learning only
  return handOver();
}

// True when a frame is to be handed over; frameState and frameLength set for it.
bool Framer::search() {
  for (FrameFormat f : kSearchOrder) {
    if (trailingSyncMatches(f)) {
      frameState_ = frameStateOf(f);
      frameLength_ = frameLengthOf(f);
      bitsSinceFrame_ = 0;
      return true;
    }
  }
  if (fallBack()) {
    bitsSinceFrame_ = 0;
    return true;
  }
  // Only before the first bit has been counted.
  return bitsSinceFrame_ == 0;
}

bool Framer::fallBack() {
  const std::uint32_t flags = classifier_.classify(frameWord());
  if (frameState_ != 0) {
    const auto own = static_cast<FrameFormat>(frameState_);
    if (FrameClassifier::passes(flags, own)) return true;
  }
  const FallbackOrder& order = fallback_[static_cast<std::size_t>(frameState_)];
  frameState_ = 0;
  for (int i = 0; i < order.count; ++i) {
    const FrameFormat f = order.formats[static_cast<std::size_t>(i)];
    if (FrameClassifier::passes(flags, f)) {
      frameLength_ = frameLengthOf(f);
      return true;
    }
  }
  return false;
}

// False when three rejections in a row sent the framer back to hunting.
bool Framer::handOver() {
  const int result = handler_ ? handler_(frameWord(), frameLength_) : 0;
  if (result == 0) {
    badRun_ = 0;
    if (countsRecentGoodFrames_) ++recentGoodFrames_;
    return true;
  }
  if (badRun_ < 1000) ++badRun_;  // only "more than 2" matters; never overflows
  if (badRun_ > 2) {
    frameState_ = 0;
    bitsSinceFrame_ = bitsAfterDrop;
    return false;
  }
  return true;
}

}  // namespace ltr
