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

// The nine bits of a history whose oldest is at age `lowest` + 8.
std::uint32_t nineBitsAt(std::uint64_t high, std::uint64_t low, int lowest) {
  const std::uint64_t bits =
      lowest < 64 ? (low >> lowest) | (lowest > 55 ? high << (64 - lowest) : 0) : high >> (lowest - 64);
  return static_cast<std::uint32_t>(bits & 0x1FFu);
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
  stillBits_ = still_ ? std::min(stillBits_ + 1, 1000) : 0;
  evidence_.bitPushed(still_);
  if (leadingSyncPresent() && !examineFrame()) return;
  if (bitsSinceFrame_ < bitsSinceFrameLimit) ++bitsSinceFrame_;
}

// The format of the frame that `fillBits` more bits of `level` after the
// history `high`:`low` (which holds `pendingCount` bits not pushed yet)
// would hand over, decided as pushBit would and learning nothing; 0: none.
int Framer::handsOverAfter(std::uint64_t high, std::uint64_t low, int pendingCount, int fillBits,
                            unsigned level) const {
  shiftIn(high, low, fillBits / 2, level);  // in two steps: each shift below 64
  shiftIn(high, low, fillBits - fillBits / 2, level);
  const std::uint64_t word = (low >> 5) | (high << 59);
  const std::uint32_t since = std::min<std::uint32_t>(
      bitsSinceFrame_ + static_cast<std::uint32_t>(pendingCount + fillBits) - 1, bitsSinceFrameLimit);
  const auto length = static_cast<std::uint32_t>(frameLength_);
  const auto lock = static_cast<FrameFormat>(frameState_);
  const int own = frameState_ != 0 ? frameLengthOf(lock) : 0;
  if (frameState_ != 0 && trailingSyncIn(low, lock)) return since >= length ? own : 0;
  if (frameState_ != 0 && since < length) return 0;
  for (FrameFormat f : kSearchOrder)
    if (trailingSyncIn(low, f)) return frameLengthOf(f);
  const std::uint32_t flags = classifier_.classifyWithoutLearning(word);
  const auto ahead = static_cast<std::uint32_t>(pendingCount + fillBits);
  auto takes = [&](FrameFormat f) {
    return FrameClassifier::passes(flags, f) && evidence_.allowsSingleSync(f, word, ahead);
  };
  if (frameState_ != 0 && takes(lock)) return own;
  const FallbackOrder& order = fallback_[static_cast<std::size_t>(frameState_)];
  for (int i = 0; i < order.count; ++i) {
    const FrameFormat f = order.formats[static_cast<std::size_t>(i)];
    if (takes(f)) return frameLengthOf(f);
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

// The syncs in flight in `low`:`high`, youngest first, and the still bits
// their frames may still hold. The leading sync is decided with its first
// bit at age 76: younger ones are in flight, and so is one whose first bits
// end the history and whose rest the still line itself would give.
void Framer::syncsInFlight(std::uint64_t high, std::uint64_t low, unsigned level, int pendingCount,
                           SyncsInFlight& out) const {
  // Locked, a frame is of the lock's format (or the tracker's site's, if
  // longer); hunting, it may be the longest.
  const int length = frameState_ != 0
                         ? std::max(frameLength_, frameLengthOf(static_cast<FrameFormat>(frameState_)))
                         : kPassportLength;
  for (int j = kSyncBits - 1; j >= 1; --j) {
    if ((low & ((1u << j) - 1)) != kSyncWord >> (kSyncBits - j)) continue;
    int run = 0;  // sync bits after the prefix that the still line gives
    while (j + run < kSyncBits && ((kSyncWord >> (kSyncBits - 1 - j - run)) & 1u) == level) ++run;
    if (j + run < kSyncBits) {
      // It dies unless the line changes: wait for that bit to pass.
      out.need = std::max(out.need, run + 1);
      continue;
    }
    out.need = std::max(out.need, length - j);
    out.found[out.count++] = {j - kSyncBits, kSyncBits - j + kDecisionAge - (kSyncBits - 1)};
  }
  for (int first = kSyncBits - 1; first < kDecisionAge; ++first) {
    if (nineBitsAt(high, low, first - (kSyncBits - 1)) != kSyncWord) continue;
    out.need = std::max(out.need, lengthInFlight(first - pendingCount, length) - 1 - first);
    out.found[out.count++] = {first, kDecisionAge - first};
  }
}

StillPlan Framer::stillPlan(unsigned level, unsigned pending, int pendingCount) const {
  std::uint64_t high = bitHistoryHigh_, low = bitHistoryLow_;
  for (int i = pendingCount - 1; i >= 0; --i) shiftIn(high, low, 1, (pending >> i) & 1u);
  SyncsInFlight syncs;
  syncsInFlight(high, low, level, pendingCount, syncs);
  // The youngest that a frame would come of, if the still line gives no
  // more of its own bits than its check bits.
  for (int i = 0; i < syncs.count; ++i) {
    const SyncsInFlight::Sync& s = syncs.found[i];
    const int format = handsOverAfter(high, low, pendingCount, s.fill, level);
    if (format == 0 || format - 1 - s.first > kMostStillFrameBits) continue;
    return {std::max(syncs.need, 0) + followingSyncBits(level), s.fill + pendingCount};
  }
  return {};
}

// A leading sync is in place. False when the hand-over dropped to hunting.
bool Framer::examineFrame() {
  const auto length = static_cast<std::uint32_t>(frameLength_);
  twoSyncs_ = false;
  if (frameState_ == 0 ||
      (!trailingSyncMatches(static_cast<FrameFormat>(frameState_)) && bitsSinceFrame_ >= length)) {
    return search() ? handOver() : true;
  }
  if (bitsSinceFrame_ < length) return true;  // a sync inside the frame
  bitsSinceFrame_ = 0;
  classifier_.classify(frameWord());  // for the Multi-Net learning only
  twoSyncs_ = true;
  return handOver();
}

// True when a frame is to be handed over; frameState and frameLength set for it.
bool Framer::search() {
  for (FrameFormat f : kSearchOrder) {
    if (trailingSyncMatches(f)) {
      frameState_ = frameStateOf(f);
      frameLength_ = frameLengthOf(f);
      bitsSinceFrame_ = 0;
      twoSyncs_ = true;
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
    if (FrameClassifier::passes(flags, own) && singleSyncTakes(own)) return true;
  }
  const FallbackOrder& order = fallback_[static_cast<std::size_t>(frameState_)];
  frameState_ = 0;
  for (int i = 0; i < order.count; ++i) {
    const FrameFormat f = order.formats[static_cast<std::size_t>(i)];
    if (FrameClassifier::passes(flags, f) && singleSyncTakes(f)) {
      frameLength_ = frameLengthOf(f);
      return true;
    }
  }
  return false;
}

// False when three rejections in a row sent the framer back to hunting.
bool Framer::handOver() {
  // A frame that a still line completed with more than its check bits is
  // no frame, whether the line was settled or ended by a late edge.
  if (stillBits_ - (kDecisionAge + 1 - frameLength_) > kMostStillFrameBits) return true;
  const int result = handler_ ? handler_(frameWord(), frameLength_) : 0;
  if (twoSyncs_) evidence_.twoSyncs(formatOfLength(frameLength_), result == 0, stillBits_ == 0);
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
