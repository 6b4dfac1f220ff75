#include "slicer/acquire.h"

#include <algorithm>
#include <cmath>

namespace ltr {

namespace {

constexpr std::uint8_t kSync[SyncAcquirer::kSyncBits] = {1, 0, 1, 0, 1, 1, 0, 0, 0};

// The data filter's output for `in` at the input rate.
std::vector<float> filtered(double inputRate, const DataFilterTuning& f, const std::vector<float>& in) {
  DataFilter filter(inputRate, f);
  std::vector<float> out(in.size() / static_cast<std::size_t>(filter.decimation()) + 1);
  out.resize(filter.process(in.data(), in.size(), out.data()));
  return out;
}

float interpolate(const std::vector<float>& y, double position) {
  const auto i = static_cast<std::size_t>(std::floor(position));
  const double frac = position - std::floor(position);
  if (i + 1 >= y.size()) return y.back();
  return static_cast<float>(y[i] + frac * (y[i + 1] - y[i]));
}

}  // namespace

SyncAcquirer::SyncAcquirer(double inputRate, const DataFilterTuning& f, const AcquireTuning& t)
    : minR2_(t.minCorrelation * t.minCorrelation) {
  const DataFilter probe(inputRate, f);
  const int dec = probe.decimation();
  const double rate = probe.outputRate();
  period_ = rate / f.bitRate;
  const double inPerBit = inputRate / f.bitRate;
  // Sync start at an input sample that begins a decimation block, so that
  // it lies at a whole filtered position.
  const std::size_t pad = static_cast<std::size_t>(std::ceil(8 * inPerBit / dec)) * static_cast<std::size_t>(dec);
  const double startFiltered = static_cast<double>(pad / static_cast<std::size_t>(dec));
  // Where the filtered signal crosses the centre after a step at the start:
  // the slicer dates edges there and decides half a bit later.
  std::vector<float> step(pad + static_cast<std::size_t>(8 * inPerBit), 1.0f);
  std::fill(step.begin(), step.begin() + static_cast<long>(pad), -1.0f);
  const std::vector<float> ys = filtered(inputRate, f, step);
  double crossing = startFiltered;
  for (std::size_t j = static_cast<std::size_t>(startFiltered); j < ys.size(); ++j)
    if (ys[j] >= 0 && ys[j - 1] < 0) {
      crossing = static_cast<double>(j - 1) + ys[j - 1] / (ys[j - 1] - ys[j]);
      break;
    }
  // The sync among neutral bits, sampled at its decision points.
  std::vector<float> sync(pad + static_cast<std::size_t>((kSyncBits + 8) * inPerBit), 0.0f);
  for (std::size_t i = pad; i < sync.size(); ++i) {
    const auto k = static_cast<std::size_t>(static_cast<double>(i - pad) / inPerBit);
    if (k < kSyncBits) sync[i] = kSync[k] ? 1.0f : -1.0f;
  }
  const std::vector<float> y = filtered(inputRate, f, sync);
  for (int k = 0; k < kSyncBits; ++k)
    template_[static_cast<std::size_t>(k)] = interpolate(y, crossing + (k + 0.5) * period_);
  double sum = 0;
  for (float s : template_) sum += s;
  templateMean_ = static_cast<float>(sum / kSyncBits);
  double norm = 0;
  for (float s : template_) norm += (s - templateMean_) * (s - templateMean_);
  templateNorm_ = static_cast<float>(norm);

  delay_ = t.enabled ? static_cast<std::size_t>(std::ceil(t.lookaheadBits * period_)) : 0;
  std::size_t size = 1;
  while (size < delay_ + static_cast<std::size_t>((kSyncBits + 2) * period_) + 4) size <<= 1;
  ring_.assign(size, 0.0f);
  mask_ = size - 1;
  setSamplesPerBit(period_);
}

void SyncAcquirer::setSamplesPerBit(double period) {
  period_ = period;
  for (int k = 0; k < kSyncBits; ++k) {
    const double back = (kSyncBits - 1 - k) * period_;
    back_[static_cast<std::size_t>(k)] = static_cast<std::size_t>(std::floor(back));
    const double frac = back - std::floor(back);
    weight_[static_cast<std::size_t>(k)] = static_cast<float>(frac);
  }
}

float SyncAcquirer::rAt(float cov, float var) const {
  return var > 0 ? std::fabs(cov) / std::sqrt(var * templateNorm_) : 0.0f;
}

bool SyncAcquirer::push(std::uint64_t index, float x) {
  ring_[index & mask_] = x;
  if (static_cast<double>(index) < kSyncBits * period_ + 1) return false;
  float sx = 0, sxx = 0, sxs = 0;
  for (std::size_t k = 0; k < kSyncBits; ++k) {
    const std::uint64_t i = index - back_[k];
    const float a = ring_[i & mask_];
    const float v = a + weight_[k] * (ring_[(i - 1) & mask_] - a);
    sx += v;
    sxx += v * v;
    sxs += v * template_[k];
  }
  const float mean = sx * (1.0f / kSyncBits);
  const float cov = sxs - kSyncBits * mean * templateMean_;
  const float var = sxx - kSyncBits * mean * mean;
  bool found = false;
  if (needAfter_) {
    bestAfter_ = rAt(cov, var);
    needAfter_ = false;
  }
  // |r| >= minimum without a root or a division on most samples.
  if (static_cast<double>(cov) * cov >= minR2_ * static_cast<double>(var) * templateNorm_ && var > 0) {
    const float ar = rAt(cov, var);
    if (!inPeak_ || ar > bestAbs_) {
      inPeak_ = true;
      bestIndex_ = index;
      bestAbs_ = ar;
      bestBefore_ = rAt(lastCov_, lastVar_);
      needAfter_ = true;
      bestA_ = cov / templateNorm_;
      bestC_ = mean - bestA_ * templateMean_;
      bestR_ = cov > 0 ? ar : -ar;
    }
  }
  lastCov_ = cov;
  lastVar_ = var;
  if (inPeak_ && static_cast<double>(index - bestIndex_) >= 0.5 * period_) {
    inPeak_ = false;
    // Parabola through the peak and its neighbours: a fraction of a sample.
    const float den = bestBefore_ - 2 * bestAbs_ + bestAfter_;
    const double shift = den < 0 ? std::clamp(0.5 * (bestBefore_ - bestAfter_) / den, -0.5, 0.5) : 0.0;
    fix_ = SyncFix{static_cast<double>(bestIndex_) + shift - (kSyncBits - 1) * period_, bestC_,
                   2.0f * std::fabs(bestA_), bestA_ > 0, bestR_};
    found = true;
  }
  return found;
}

}  // namespace ltr
