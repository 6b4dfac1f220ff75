#include "sdr/band_power.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <liquid/liquid.h>

namespace ltr {

BandPower::BandPower(double rate, double binHz, double framesPerSecond, double average)
    : rate_(rate), average_(average) {
  size_ = 64;
  while (rate / static_cast<double>(size_) > binHz && size_ < (1u << 16)) size_ *= 2;
  hop_ = std::max(size_, static_cast<std::size_t>(rate / framesPerSecond));
  window_.resize(size_);
  double norm = 0;
  for (std::size_t k = 0; k < size_; ++k) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size_));
    window_[k] = static_cast<float>(w);
    norm += w * w;
  }
  // Unit power a bin for unit white noise.
  for (float& w : window_) w = static_cast<float>(w / std::sqrt(norm));
  in_.resize(size_);
  out_.resize(size_);
  plan_ = fft_create_plan(static_cast<unsigned>(size_), in_.data(), out_.data(), LIQUID_FFT_FORWARD, 0);
  mean_.assign(size_, 0.0);
  prefix_.assign(size_ + 1, 0.0);
}

BandPower::~BandPower() { fft_destroy_plan(static_cast<fftplan>(plan_)); }

void BandPower::reset() {
  filled_ = skip_ = 0;
  frames_ = 0;
  std::fill(mean_.begin(), mean_.end(), 0.0);
  std::fill(prefix_.begin(), prefix_.end(), 0.0);
  floor_ = 0;
}

bool BandPower::feed(const std::complex<float>* x, std::size_t n) {
  bool took = false;
  while (n > 0) {
    if (skip_ > 0) {
      const std::size_t s = std::min(skip_, n);
      skip_ -= s;
      x += s;
      n -= s;
      continue;
    }
    const std::size_t c = std::min(size_ - filled_, n);
    for (std::size_t k = 0; k < c; ++k) in_[filled_ + k] = x[k] * window_[filled_ + k];
    filled_ += c;
    x += c;
    n -= c;
    if (filled_ == size_) {
      take();
      took = true;
      filled_ = 0;
      skip_ = hop_ - size_;
    }
  }
  return took;
}

void BandPower::take() {
  fft_execute(static_cast<fftplan>(plan_));
  ++frames_;
  const double w = average_ > 0 ? std::max(average_, 1.0 / static_cast<double>(frames_)) : 1.0 / static_cast<double>(frames_);
  const std::size_t half = size_ / 2;
  for (std::size_t k = 0; k < size_; ++k) {
    // FFT bin k is frequency k (k < half) or k - size (k >= half).
    const std::size_t at = (k + half) % size_;
    mean_[at] += w * (static_cast<double>(std::norm(out_[k])) - mean_[at]);
  }
  for (std::size_t k = 0; k < size_; ++k) prefix_[k + 1] = prefix_[k] + mean_[k];
  const std::size_t edge = size_ / 20;
  std::vector<double> middle(mean_.begin() + static_cast<std::ptrdiff_t>(edge),
                             mean_.end() - static_cast<std::ptrdiff_t>(edge));
  std::nth_element(middle.begin(), middle.begin() + static_cast<std::ptrdiff_t>(middle.size() / 2), middle.end());
  floor_ = middle[middle.size() / 2];
}

long BandPower::binOf(double hz) const {
  return std::lround(hz / binHz()) + static_cast<long>(size_ / 2);
}

std::size_t BandPower::binsIn(double lowHz, double highHz) const {
  const long lo = std::max(0L, binOf(lowHz)), hi = std::min(static_cast<long>(size_) - 1, binOf(highHz));
  return hi >= lo ? static_cast<std::size_t>(hi - lo + 1) : 0;
}

double BandPower::centroid(double lowHz, double highHz, double floor) const {
  const long lo = std::max(0L, binOf(lowHz)), hi = std::min(static_cast<long>(size_) - 1, binOf(highHz));
  double w = 0, wf = 0;
  for (long k = lo; k <= hi; ++k) {
    const double p = std::max(0.0, mean_[static_cast<std::size_t>(k)] - floor);
    w += p;
    wf += p * static_cast<double>(k - static_cast<long>(size_ / 2)) * binHz();
  }
  return w > 0 ? wf / w : 0.5 * (lowHz + highHz);
}

double BandPower::power(double lowHz, double highHz) const {
  const long lo = std::max(0L, binOf(lowHz)), hi = std::min(static_cast<long>(size_) - 1, binOf(highHz));
  if (hi < lo) return 0;
  return (prefix_[static_cast<std::size_t>(hi + 1)] - prefix_[static_cast<std::size_t>(lo)]) /
         static_cast<double>(hi - lo + 1);
}

}  // namespace ltr
