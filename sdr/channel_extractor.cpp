#include "sdr/channel_extractor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <liquid/liquid.h>

namespace ltr {

namespace {

constexpr double kMiddleRate = 100e3;
constexpr double kChannelRate = 25e3;
constexpr float kStopDb = 70.0f;

// Four float lanes: SSE on x86-64, NEON on ARM, plain code elsewhere.
typedef float Lanes __attribute__((vector_size(16)));

Lanes load(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Sum of x[k] * h[k] over `n` floats (n a multiple of 8) as one complex.
Cf dot(const float* x, const float* h, std::size_t n) {
  Lanes a = {0, 0, 0, 0}, b = {0, 0, 0, 0};
  for (std::size_t k = 0; k < n; k += 8) {
    a += load(x + k) * load(h + k);
    b += load(x + k + 4) * load(h + k + 4);
  }
  a += b;
  return {a[0] + a[2], a[1] + a[3]};
}

}  // namespace

BinBank::BinBank(double inputRate) : rate_(inputRate) {
  bins_ = 2 * static_cast<int>(std::lround(inputRate / (2 * kMiddleRate)));
  if (bins_ < 4) {
    bins_ = 1;
    return;
  }
  // Flat over the farthest a channel sits from its bin's centre, and its
  // band; down from where the bin's output would alias onto that band.
  const double pass = reach() + kChannelPassHz;
  const double stop = binRate() - reach() - kChannelStopHz;
  const unsigned need = estimate_req_filter_len(static_cast<float>((stop - pass) / rate_), kStopDb);
  const auto m = std::max(2u, (need + 2u * static_cast<unsigned>(bins_) - 1u) / (2u * static_cast<unsigned>(bins_)));
  const unsigned length = 2u * static_cast<unsigned>(bins_) * m;
  std::vector<float> h(length);
  liquid_firdes_kaiser(length, static_cast<float>(0.5 * (pass + stop) / rate_), kStopDb, 0.0f, h.data());
  double sum = 0;
  for (float v : h) sum += v;
  // The bank's outputs come at 1 / bins of the prototype's gain.
  for (float& v : h) v = static_cast<float>(v / sum * bins_);
  bank_ = firpfbch2_crcf_create(LIQUID_ANALYZER, static_cast<unsigned>(bins_), m, h.data());
  step_.resize(static_cast<std::size_t>(bins_));
}

BinBank::~BinBank() {
  if (bank_) firpfbch2_crcf_destroy(static_cast<firpfbch2_crcf>(bank_));
}

int BinBank::binOf(double offsetHz) const {
  const long k = std::lround(offsetHz / spacing());
  return static_cast<int>(((k % bins_) + bins_) % bins_);
}

double BinBank::centreOf(int bin) const {
  return (bin > bins_ / 2 ? bin - bins_ : bin) * spacing();
}

void BinBank::process(const Cf* in, std::size_t n) {
  const auto h = static_cast<std::size_t>(hop());
  outputs_ = n / h;
  out_.resize(outputs_ * static_cast<std::size_t>(bins_));
  auto* bank = static_cast<firpfbch2_crcf>(bank_);
  for (std::size_t j = 0; j < outputs_; ++j) {
    firpfbch2_crcf_execute(bank, const_cast<Cf*>(in + j * h), step_.data());
    for (std::size_t k = 0; k < static_cast<std::size_t>(bins_); ++k) out_[k * outputs_ + j] = step_[k];
  }
}

DecimationPlan planDecimation(double inputRate) {
  DecimationPlan p;
  p.inputRate = inputRate;
  p.d1 = std::max(1, static_cast<int>(std::floor(inputRate / kMiddleRate)));
  p.d2 = std::max(1, static_cast<int>(std::floor(p.middleRate() / kChannelRate)));
  return p;
}

std::vector<float> lowPassTaps(double rate, double passHz, double stopHz) {
  const float df = static_cast<float>((stopHz - passHz) / rate);
  unsigned n = estimate_req_filter_len(std::min(df, 0.45f), kStopDb);
  n |= 1u;  // odd: a whole-sample delay
  std::vector<float> h(n);
  liquid_firdes_kaiser(n, static_cast<float>(0.5 * (passHz + stopHz) / rate), kStopDb, 0.0f, h.data());
  double sum = 0;
  for (float v : h) sum += v;
  for (float& v : h) v = static_cast<float>(v / sum);
  return h;
}

Decimator::Decimator(int factor, std::vector<float> taps) : factor_(factor) {
  // Padded with zeros to a multiple of 4 taps (8 lanes), oldest first.
  const std::size_t padded = (taps.size() + 3) / 4 * 4;
  taps.resize(padded, 0.0f);
  std::reverse(taps.begin(), taps.end());
  taps_.resize(2 * padded);
  for (std::size_t k = 0; k < padded; ++k) taps_[2 * k] = taps_[2 * k + 1] = taps[k];
  buffer_.assign(padded - 1, Cf{});
}

void Decimator::process(const Cf* in, std::size_t n, Cf* out) {
  const std::size_t length = taps_.size() / 2;
  const std::size_t history = length - 1;
  if (buffer_.size() < history + n) buffer_.resize(history + n);
  std::copy(in, in + n, buffer_.begin() + static_cast<std::ptrdiff_t>(history));
  const auto* x = reinterpret_cast<const float*>(buffer_.data());
  const auto d = static_cast<std::size_t>(factor_);
  for (std::size_t m = 0, start = d - 1; start + length <= history + n; ++m, start += d)
    out[m] = dot(x + 2 * start, taps_.data(), taps_.size());
  std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(n), buffer_.begin() + static_cast<std::ptrdiff_t>(n + history),
            buffer_.begin());
}

ChannelExtractor::ChannelExtractor(const DecimationPlan& plan, double offsetHz)
    : plan_(plan),
      first_(plan.d1, plan.d1 > 1 ? lowPassTaps(plan.inputRate, kChannelPassHz, plan.middleRate() - kChannelStopHz)
                                  : std::vector<float>{1.0f}),
      second_(plan.d2, plan.d2 > 1 ? lowPassTaps(plan.middleRate(), kChannelPassHz, kChannelStopHz)
                                   : std::vector<float>{1.0f}) {
  setOffset(offsetHz);
}

void ChannelExtractor::setOffset(double offsetHz) {
  offsetHz_ = offsetHz;
  const double w = 2.0 * std::numbers::pi * offsetHz / plan_.inputRate;
  rotation_.resize(kSegment);
  for (int k = 0; k < kSegment; ++k)
    rotation_[static_cast<std::size_t>(k)] = Cf(static_cast<float>(std::cos(w * k)), static_cast<float>(-std::sin(w * k)));
  segmentStep_ = Cf(static_cast<float>(std::cos(w * kSegment)), static_cast<float>(-std::sin(w * kSegment)));
}

void ChannelExtractor::mix(const Cf* in, std::size_t n, Cf* out) {
  // The block's start phase from a double accumulator, so that hours of
  // samples keep the exact frequency; within the block a float phasor.
  Cf p(static_cast<float>(std::cos(phase_)), static_cast<float>(-std::sin(phase_)));
  const float* rot = reinterpret_cast<const float*>(rotation_.data());
  Cf pr[kSegment];
  auto* prf = reinterpret_cast<float*>(pr);
  for (std::size_t s = 0; s < n; s += kSegment) {
    const std::size_t len = std::min<std::size_t>(kSegment, n - s);
    for (std::size_t k = 0; k < len; ++k) {
      prf[2 * k] = p.real() * rot[2 * k] - p.imag() * rot[2 * k + 1];
      prf[2 * k + 1] = p.real() * rot[2 * k + 1] + p.imag() * rot[2 * k];
    }
    const auto* x = reinterpret_cast<const float*>(in + s);
    auto* y = reinterpret_cast<float*>(out + s);
    for (std::size_t k = 0; k < len; ++k) {
      const float xr = x[2 * k], xi = x[2 * k + 1];
      y[2 * k] = xr * prf[2 * k] - xi * prf[2 * k + 1];
      y[2 * k + 1] = xr * prf[2 * k + 1] + xi * prf[2 * k];
    }
    p = Cf(p.real() * segmentStep_.real() - p.imag() * segmentStep_.imag(),
           p.real() * segmentStep_.imag() + p.imag() * segmentStep_.real());
  }
  phase_ = std::fmod(phase_ + 2.0 * std::numbers::pi * offsetHz_ / plan_.inputRate * static_cast<double>(n),
                     2.0 * std::numbers::pi);
}

void ChannelExtractor::process(const Cf* in, std::size_t n, Cf* out) {
  if (mixed_.size() < n) mixed_.resize(n);
  mix(in, n, mixed_.data());
  if (plan_.d1 > 1) {
    const std::size_t m = n / static_cast<std::size_t>(plan_.d1);
    if (middle_.size() < m) middle_.resize(m);
    first_.process(mixed_.data(), n, middle_.data());
    finish(middle_.data(), m, out);
  } else {
    finish(mixed_.data(), n, out);
  }
}

void ChannelExtractor::finish(const Cf* middle, std::size_t n, Cf* out) {
  if (plan_.d2 > 1)
    second_.process(middle, n, out);
  else
    std::copy(middle, middle + n, out);
}

}  // namespace ltr
