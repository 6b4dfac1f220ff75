// Edge intervals to data bits: each interval is cut into whole sample
// periods (rounded, the error carried on), every sample is the level of the
// edge that ends the interval, and every third sample is a data bit. A
// falling 1 1 0 0 in the samples puts a bit boundary there.
#pragma once

#include <cstdint>

#include "capture/edge_ring.h"

namespace ltr {

class BitSink {
 public:
  virtual ~BitSink() = default;
  virtual void pushBit(unsigned bit) = 0;
};

class BitRecovery {
 public:
  static constexpr std::int32_t samplePeriod = 1335;  // counts; three make a bit
  static constexpr std::int32_t roundingThreshold = 667;  // a remainder this long still emits
  static constexpr std::int64_t longGap = 0x1000000;  // about 14 s
  static constexpr int longGapSamples = 70;

  explicit BitRecovery(BitSink& sink) : sink_(sink) {}

  void drainOne(EdgeSample word);

  bool slicerInvert() const { return slicerInvert_; }
  void setSlicerInvert(bool invert) { slicerInvert_ = invert; }

  std::int32_t residue() const { return residue_; }
  std::uint32_t sampleHistory() const { return sampleHistory_; }
  int phase() const { return phase_; }

 private:
  void emitSample(unsigned level) {
    sampleHistory_ = (sampleHistory_ << 1) | (level & 1u);
    phase_ = phase_ == 2 ? 0 : phase_ + 1;
    if (phase_ == 2) sink_.pushBit((sampleHistory_ >> 3) & 1u);
    if ((sampleHistory_ & 0x1Eu) == 0x18u) phase_ = 0;
  }

  BitSink& sink_;
  std::int32_t residue_ = 0;
  std::uint32_t sampleHistory_ = 0;
  int phase_ = 0;
  bool slicerInvert_ = false;
};

}  // namespace ltr
