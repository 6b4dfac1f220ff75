// The slicer's data filter: keeps the sub-audible control stream (about
// 298 bit/s) and throws away voice above 300 Hz and wideband noise.
//
// Three stages, cheapest first, because at 48 kHz and thousands of times
// real time every input sample may cost only a few additions:
//   1. integrate-and-dump decimation to about 6 kHz (white noise stays
//      white, nothing below 1 kHz is touched);
//   2. a running sum over one bit period, the matched filter of the NRZ
//      stream (its nulls sit on 298, 596 ... Hz);
//   3. a Butterworth low-pass for the voice that the sinc sidelobes let by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "slicer/timer_rate.h"

namespace ltr {

// Tuning, measured with tools/quality (tools/quality/results): with this
// filter voice at the data's level costs about 0.1 dB of Eb/N0 at 90 %
// bursts; cut-offs from 260 to 600 Hz and 1 or 2 sections gave the same
// decode rates within 2 % at 6 and 8 dB.
struct DataFilterTuning {
  double decimatedRate = 6000.0;  // target rate after stage 1
  double bitRate = kControlBitRate;
  double lowPassHz = 260.0;
  int lowPassSections = 2;  // biquads; 2 = 4th order
};

class Biquad {
 public:
  static Biquad lowPass(double fs, double f0, double q);
  float step(float x) {
    const float y = b0_ * x + s1_;
    s1_ = b1_ * x - a1_ * y + s2_;
    s2_ = b2_ * x - a2_ * y;
    return y;
  }

 private:
  float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  float s1_ = 0, s2_ = 0;
};

class DataFilter {
 public:
  explicit DataFilter(double inputRate, const DataFilterTuning& t = {});

  // Filters `n` input samples; writes one output per completed decimation
  // block to `out` (room for n / decimation() + 1) and the block's plain
  // average to `raw` when it is not null. Returns the outputs written.
  std::size_t process(const float* in, std::size_t n, float* out, float* raw = nullptr);

  int decimation() const { return decimation_; }
  double outputRate() const { return outputRate_; }
  double inputRate() const { return inputRate_; }
  // Input samples consumed since construction.
  std::uint64_t inputCount() const { return inputCount_; }
  // Samples that were NaN or infinite, each replaced by the last good one.
  std::uint64_t nonFinite() const { return nonFinite_; }

  // Beyond any sound file's scale, yet far from float overflow in a block
  // sum: a sample past it is held there.
  static constexpr float kMaxSample = 1.0e6f;

 private:
  float filterOne(float x);
  float guardedSum(const float* in, std::size_t n, float sum);

  double inputRate_;
  int decimation_;
  double outputRate_;
  float blockSum_ = 0;
  int blockFill_ = 0;
  float blockScale_;
  // Stage 2: running sum over one bit, fractional length handled by
  // weighting the oldest sample.
  std::vector<float> history_;
  std::size_t historyPos_ = 0;
  double runningSum_ = 0;
  float tailWeight_;
  float boxScale_;
  std::vector<Biquad> lowPass_;
  std::uint64_t inputCount_ = 0;
  std::uint64_t nonFinite_ = 0;
  float lastGood_ = 0;
};

}  // namespace ltr
