// Edge intervals to data bits: each interval is cut into whole sample
// periods (rounded, the error carried on), every sample is the level of the
// edge that ends the interval, and every third sample is a data bit. A
// falling 1 1 0 0 in the samples puts a bit boundary there.
#pragma once

#include <cstdint>

#include "capture/edge_ring.h"

namespace ltr {

// What a still line can settle: the frame in flight needs `waitBits` more
// bits of line (past the last edge) before it is all in, and `fillBits`
// bits carry it to where it is decided. waitBits < 0: nothing in flight.
struct StillPlan {
  int waitBits = -1;
  int fillBits = 0;
};

class BitSink {
 public:
  virtual ~BitSink() = default;
  virtual void pushBit(unsigned bit) = 0;
  // The bits pushed from here on come from a still line (`still`: an
  // interval longer than any run of equal bits a frame has) or not.
  virtual void stillLine(bool /*still*/) {}
  // `level`: the bits the still line gives; `pending` (`pendingCount` of
  // them, oldest first from the top) the bits of samples before the line
  // went still that are not pushed yet. fillBits counts them too.
  virtual StillPlan stillPlan(unsigned /*level*/, unsigned /*pending*/, int /*pendingCount*/) const { return {}; }
};

class BitRecovery {
 public:
  static constexpr std::int32_t samplePeriod = 1335;  // counts; three make a bit
  static constexpr std::int32_t roundingThreshold = 667;  // a remainder this long still emits
  static constexpr std::int64_t longGap = 0x1000000;  // about 14 s
  static constexpr int longGapSamples = 70;
  // No frame holds a run of equal bits this long: the line was still.
  static constexpr std::int64_t stillInterval = 24 * 3 * samplePeriod;

  explicit BitRecovery(BitSink& sink) : sink_(sink) {}

  void drainOne(EdgeSample word);

  // A line that has not changed since the last edge holds its level: once
  // it has been still for longer than the frame in flight can need, that
  // frame is finished with samples of the level, so it is decided now and
  // not at the next key-up. The samples given ahead are taken off what the
  // next edge emits, so its timing stays as it was. settleAfter() is the
  // still time (counts past the last edge) that settle() waits for, or -1.
  std::int64_t settleAfter();
  bool settle(std::uint32_t stillCounts);
  // The framer's state changed from outside: plan the still line afresh.
  void replan() { planned_ = false; }

  bool slicerInvert() const { return slicerInvert_; }
  void setSlicerInvert(bool invert) { slicerInvert_ = invert; }

  std::int32_t residue() const { return residue_; }
  std::uint32_t sampleHistory() const { return sampleHistory_; }
  int phase() const { return phase_; }

 private:
  void emitSample(unsigned level) {
    if (given_ > 0) {  // settle() emitted it already
      --given_;
      return;
    }
    pushSample(level);
  }
  void pushSample(unsigned level) {
    sampleHistory_ = (sampleHistory_ << 1) | (level & 1u);
    phase_ = phase_ == 2 ? 0 : phase_ + 1;
    if (phase_ == 2) {
      ++bitsPushed_;
      sink_.pushBit((sampleHistory_ >> 3) & 1u);
    }
    if ((sampleHistory_ & 0x1Eu) == 0x18u) phase_ = 0;
  }

  BitSink& sink_;
  std::int32_t residue_ = 0;
  std::uint32_t sampleHistory_ = 0;
  int phase_ = 0;
  bool slicerInvert_ = false;
  // Still-line state, afresh at every edge.
  unsigned lastLevel_ = 0;
  std::uint32_t given_ = 0;  // samples settle() emitted past the last edge
  std::uint64_t bitsPushed_ = 0;
  bool planned_ = false;
  bool settled_ = true;  // nothing before the first edge
  StillPlan plan_;
};

}  // namespace ltr
