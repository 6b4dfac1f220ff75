#include "decode/frame_evidence.h"

#include <algorithm>
#include <bit>

namespace ltr {

namespace {

int bitsOf(FrameFormat f) {
  return f == FrameFormat::regular ? kRegularBits : f == FrameFormat::multiNet ? kMultiNetBits : kPassportBits;
}

}  // namespace

bool nearDotting(std::uint64_t frameWord, FrameFormat format, int misses) {
  const int n = bitsOf(format);
  const std::uint64_t mask = ((1ull << n) - 1) << (63 - n);  // word bits 62 down
  const int one = std::popcount((frameWord ^ 0x5555555555555555ull) & mask);
  const int other = std::popcount((frameWord ^ 0xAAAAAAAAAAAAAAAAull) & mask);
  return std::min(one, other) <= misses;
}

void FrameEvidence::bitPushed(bool still) {
  if (!gridKnown_) return;
  ++gridAge_;
  if (still || !gridFresh(gridAge_)) gridKnown_ = false;
}

void FrameEvidence::twoSyncs(FrameFormat format, bool accepted, bool onTheLine) {
  if (onTheLine) {
    gridKnown_ = true;
    gridAge_ = 0;
    gridFormat_ = format;
  }
  ++twoSyncFrames_;
  if (twoSyncFrames_ == 0) {  // wrapped: forget, rather than mistake old for new
    goodAt_ = {};
    twoSyncFrames_ = 1;
  }
  if (accepted) goodAt_[static_cast<std::size_t>(format)] = twoSyncFrames_;
}

bool FrameEvidence::gridFresh(std::uint32_t age) const {
  return age <= static_cast<std::uint32_t>(kGridFrames * frameLengthOf(gridFormat_));
}

bool FrameEvidence::siteSends(FrameFormat format) const {
  const std::uint32_t at = goodAt_[static_cast<std::size_t>(format)];
  return at != 0 && twoSyncFrames_ - at < kFormatFrames;
}

bool FrameEvidence::allowsSingleSync(FrameFormat format, std::uint64_t frameWord, std::uint32_t ahead) const {
  // The line's own pattern, as every transmission ends.
  const int misses = format == FrameFormat::regular ? kDottingMissesRegular : kDottingMissesLong;
  if (nearDotting(frameWord, format, misses)) return false;
  // A format the site has not sent lately, while it sends others.
  const bool sendsAny = siteSends(FrameFormat::regular) || siteSends(FrameFormat::multiNet) ||
                        siteSends(FrameFormat::passport);
  if (sendsAny && !siteSends(format)) return false;
  // Off the grid of the frames just before, or of another format.
  const std::uint32_t age = gridAge_ + ahead;
  if (!gridKnown_ || !gridFresh(age)) return true;
  const auto length = static_cast<std::uint32_t>(frameLengthOf(gridFormat_));
  return format == gridFormat_ && age >= length && age % length == 0;
}

}  // namespace ltr
