#include "slicer/filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ltr {

namespace {

// Pole quality factors of the Butterworth cascades, per section count.
constexpr double kButterworthQ[3][3] = {
    {0.70710678, 0, 0},
    {0.54119610, 1.30656296, 0},
    {0.51763809, 0.70710678, 1.93185165},
};

}  // namespace

Biquad Biquad::lowPass(double fs, double f0, double q) {
  // Bilinear transform of the analogue prototype, pre-warped at f0.
  const double w0 = 2.0 * std::numbers::pi * f0 / fs;
  const double alpha = std::sin(w0) / (2.0 * q);
  const double c = std::cos(w0);
  const double a0 = 1.0 + alpha;
  Biquad b;
  b.b0_ = static_cast<float>((1.0 - c) / 2.0 / a0);
  b.b1_ = static_cast<float>((1.0 - c) / a0);
  b.b2_ = b.b0_;
  b.a1_ = static_cast<float>(-2.0 * c / a0);
  b.a2_ = static_cast<float>((1.0 - alpha) / a0);
  return b;
}

DataFilter::DataFilter(double inputRate, const DataFilterTuning& t)
    : inputRate_(inputRate),
      decimation_(std::max(1, static_cast<int>(std::lround(inputRate / t.decimatedRate)))),
      outputRate_(inputRate / decimation_),
      blockScale_(1.0f / static_cast<float>(decimation_)) {
  const double boxLength = outputRate_ / t.bitRate;
  const auto whole = static_cast<std::size_t>(boxLength);
  tailWeight_ = static_cast<float>(boxLength - static_cast<double>(whole));
  history_.assign(whole + 1, 0.0f);
  boxScale_ = static_cast<float>(1.0 / boxLength);
  const int sections = std::clamp(t.lowPassSections, 1, 3);
  for (int i = 0; i < sections; ++i)
    lowPass_.push_back(Biquad::lowPass(outputRate_, t.lowPassHz, kButterworthQ[sections - 1][i]));
}

float DataFilter::filterOne(float x) {
  // history_ holds the last whole+1 inputs; the newest overwrites the
  // oldest, which already left the running sum one step ago.
  const std::size_t n = history_.size();
  history_[historyPos_] = x;
  historyPos_ = historyPos_ + 1 == n ? 0 : historyPos_ + 1;
  const float tail = history_[historyPos_];  // x[k - whole]
  runningSum_ += static_cast<double>(x) - static_cast<double>(tail);
  float y = static_cast<float>(runningSum_ + static_cast<double>(tailWeight_ * tail)) * boxScale_;
  for (Biquad& b : lowPass_) y = b.step(y);
  return y;
}

float DataFilter::guardedSum(const float* in, std::size_t n, float sum) {
  // One NaN would stay in every filter state for good; a huge sample
  // would overflow the sums into infinity.
  for (const float* p = in, *end = in + n; p != end; ++p) {
    float x = *p;
    if (!std::isfinite(x)) {
      ++nonFinite_;
      x = lastGood_;
    }
    x = std::clamp(x, -kMaxSample, kMaxSample);
    lastGood_ = x;
    sum += x;
  }
  return sum;
}

std::size_t DataFilter::process(const float* in, std::size_t n, float* out, float* raw) {
  std::size_t produced = 0;
  inputCount_ += n;
  const auto whole = static_cast<std::size_t>(decimation_);
  for (std::size_t i = 0; i < n;) {
    // A block at a time, summed in input order as before.
    const std::size_t take = std::min(n - i, whole - static_cast<std::size_t>(blockFill_));
    float sum = blockSum_;
    for (const float* p = in + i, *end = p + take; p != end; ++p) sum += *p;
    // Written so that NaN fails it too; the common case costs one test a block.
    if (!(std::fabs(sum - blockSum_) <= kMaxSample * static_cast<float>(take)))
      sum = guardedSum(in + i, take, blockSum_);
    else
      lastGood_ = in[i + take - 1];
    i += take;
    blockSum_ = sum;
    blockFill_ += static_cast<int>(take);
    if (blockFill_ < decimation_) continue;
    const float avg = blockSum_ * blockScale_;
    blockSum_ = 0;
    blockFill_ = 0;
    if (raw) raw[produced] = avg;
    out[produced++] = filterOne(avg);
  }
  return produced;
}

}  // namespace ltr
