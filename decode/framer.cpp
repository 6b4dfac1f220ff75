#include "decode/framer.h"

#include <algorithm>

namespace ltr {

namespace {

// Age of the first bit of each format's trailing sync.
constexpr int trailingSyncAge(FrameFormat f) {
  return f == FrameFormat::regular ? 36 : f == FrameFormat::multiNet ? 9 : 8;
}

constexpr FrameFormat kSearchOrder[] = {FrameFormat::regular, FrameFormat::multiNet,
                                        FrameFormat::passport};

// Of a frame's own bits, at most this many may come from the still line:
// no more than the check bits at its end, so that no data bit is ever taken
// from it. A sync followed by idle line is no frame (its zeros even pass a
// Regular LTR check); a frame cut short by a fade passes only if the bits
// the line held are the ones sent.
constexpr int kMostStillFrameBits = 7;

// Still bits past a frame's end that rule out a frame straight after it:
// its sync begins 1 0, so a line still at 1 may be its first bit.
int followingSyncBits(unsigned level) { return level != 0 ? 2 : 1; }

// `n` (1..63) bits of `level` into a 128-bit history.
void shiftIn(std::uint64_t& high, std::uint64_t& low, int n, unsigned level) {
  if (n <= 0) return;
  const std::uint64_t fill = level != 0 ? (1ull << n) - 1 : 0ull;
  high = (high << n) | (low >> (64 - n));
  low = (low << n) | fill;
}

}  // namespace

Framer::Framer(const DecoderProfile& profile, FrameClassifier& classifier)
    : fallback_(profile.fallback),
      countsRecentGoodFrames_(profile.countsRecentGoodFrames),
      classifier_(classifier) {}

bool Framer::leadingSyncPresent() const { return ((bitHistoryHigh_ >> 4) & 0x1FFu) == kSyncWord; }

bool Framer::trailingSyncIn(std::uint64_t low, FrameFormat format) {
  const int lowestAge = trailingSyncAge(format) - (kSyncBits - 1);
  return ((low >> lowestAge) & 0x1FFu) == kSyncWord;
}

void Framer::pushBit(unsigned bit) {
  bitHistoryHigh_ = (bitHistoryHigh_ << 1) | (bitHistoryLow_ >> 63);
  bitHistoryLow_ = (bitHistoryLow_ << 1) | (bit & 1u);
  if (leadingSyncPresent() && !examineFrame()) return;
  if (bitsSinceFrame_ < bitsSinceFrameLimit) ++bitsSinceFrame_;
}

// Whether `fillBits` more bits of `level` after the history `high`:`low`
// (which holds `pendingCount` bits not pushed yet) would end in a frame
// handed over: the length of its format, or 0,
// decided as pushBit would decide it, learning nothing: a still line only
// finishes a frame that is there, never one made of idle line.
int Framer::handsOverAfter(std::uint64_t high, std::uint64_t low, int pendingCount, int fillBits,
                            unsigned level) const {
  // In two steps: each shift stays below 64.
  shiftIn(high, low, fillBits / 2, level);
  shiftIn(high, low, fillBits - fillBits / 2, level);
  const std::uint64_t word = (low >> 5) | (high << 59);
  const std::uint32_t since = std::min<std::uint32_t>(
      bitsSinceFrame_ + static_cast<std::uint32_t>(pendingCount + fillBits) - 1, bitsSinceFrameLimit);
  const auto length = static_cast<std::uint32_t>(frameLength_);
  const int own = frameState_ != 0 ? frameLengthOf(static_cast<FrameFormat>(frameState_)) : 0;
  if (frameState_ != 0 && trailingSyncIn(low, static_cast<FrameFormat>(frameState_))) return since >= length ? own : 0;
  if (frameState_ != 0 && since < length) return 0;
  for (FrameFormat f : kSearchOrder)
    if (trailingSyncIn(low, f)) return frameLengthOf(f);
  const std::uint32_t flags = classifier_.classifyWithoutLearning(word);
  if (frameState_ != 0 && FrameClassifier::passes(flags, static_cast<FrameFormat>(frameState_))) return own;
  const FallbackOrder& order = fallback_[static_cast<std::size_t>(frameState_)];
  for (int i = 0; i < order.count; ++i) {
    const FrameFormat f = order.formats[static_cast<std::size_t>(i)];
    if (FrameClassifier::passes(flags, f)) return frameLengthOf(f);
  }
  return 0;
}

// Hunting, a sync that follows the frame just accepted back to back starts
// a frame of the same format; any other may be of the longest.
int Framer::lengthInFlight(int pushedAge, int otherwise) const {
  if (frameState_ != 0 || badRun_ != 0 || bitsSinceFrame_ >= bitsSinceFrameLimit) return otherwise;
  // The accepted frame's sync had its first bit at age 76 when handed over.
  const int handedAge = 75 + static_cast<int>(bitsSinceFrame_);
  return pushedAge == handedAge - frameLength_ ? frameLength_ : otherwise;
}

StillPlan Framer::stillPlan(unsigned level, unsigned pending, int pendingCount) const {
  std::uint64_t high = bitHistoryHigh_, low = bitHistoryLow_;
  for (int i = pendingCount - 1; i >= 0; --i) shiftIn(high, low, 1, (pending >> i) & 1u);
  // The leading sync is decided with its first bit at age 76; younger ones
  // are in flight, and so is one whose first bits end the history and whose
  // rest the still line itself would give. Locked, a frame is of the lock's
  // format; hunting, it may be the longest.
  constexpr int kDecisionAge = 76;
  // The tracker may have set the length to its site's format; the longer
  // of that and the lock's own is what the frame can still need.
  const int length = frameState_ != 0
                         ? std::max(frameLength_, frameLengthOf(static_cast<FrameFormat>(frameState_)))
                         : kPassportLength;
  struct Candidate {
    int first;  // age of the sync's first bit; negative: it ends in the still line
    int fill;   // bits to the decision
  };
  Candidate found[kDecisionAge];
  int count = 0;
  int need = -1;  // still bits the frames in flight may still hold
  // A sync begun at the young end that the still line would complete.
  for (int j = kSyncBits - 1; j >= 1; --j) {
    const std::uint32_t prefix = kSyncWord >> (kSyncBits - j);
    if ((low & ((1u << j) - 1)) != prefix) continue;
    int run = 0;  // sync bits after the prefix that the still line gives
    while (j + run < kSyncBits && ((kSyncWord >> (kSyncBits - 1 - j - run)) & 1u) == level) ++run;
    if (j + run == kSyncBits) {
      need = std::max(need, length - j);
      found[count++] = {j - kSyncBits, kSyncBits - j + kDecisionAge - (kSyncBits - 1)};
    } else {
      // It dies unless the line changes: wait for that bit to pass.
      need = std::max(need, run + 1);
    }
  }
  const bool completing = count > 0;
  for (int first = kSyncBits - 1; first < kDecisionAge; ++first) {
    const int lowest = first - (kSyncBits - 1);
    const std::uint64_t bits = lowest < 64 ? (low >> lowest) | (lowest > 55 ? high << (64 - lowest) : 0)
                                           : high >> (lowest - 64);
    if ((bits & 0x1FFu) != kSyncWord) continue;
    need = std::max(need, lengthInFlight(first - pendingCount, length) - 1 - first);
    found[count++] = {first, kDecisionAge - first};
  }
  if (count == 0 && !completing) return {};
  // The youngest that a frame would come of, if the still line gives few
  // enough of its bits: a sync followed by idle line is no frame (its zeros
  // even pass a Regular LTR check).
  for (int i = 0; i < count; ++i) {
    const int format = handsOverAfter(high, low, pendingCount, found[i].fill, level);
    if (format == 0 || format - 1 - found[i].first > kMostStillFrameBits) continue;
    return {std::max(need, 0) + followingSyncBits(level), found[i].fill + pendingCount};
  }
  return {};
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
