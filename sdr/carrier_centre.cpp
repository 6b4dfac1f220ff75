#include "sdr/carrier_centre.h"

#include <algorithm>
#include <cmath>

namespace ltr {

namespace {

constexpr double kStretchBits = 30.0;
// Each stretch's middle weighs this much in the running centre (about
// five stretches, half a second); a verdict after two.
constexpr double kStretchWeight = 0.3;
constexpr int kStretchesNeeded = 2;

}  // namespace

CarrierCentre::CarrierCentre(double audioRate, double bitRate, double maxSpanHz)
    : box_(std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(audioRate / bitRate))), 0.0f),
      stretch_(static_cast<std::size_t>(kStretchBits * audioRate / bitRate)),
      maxSpan_(maxSpanHz) {}

void CarrierCentre::reset() {
  std::fill(box_.begin(), box_.end(), 0.0f);
  at_ = filled_ = inStretch_ = 0;
  sum_ = 0;
  stretches_ = 0;
}

void CarrierCentre::process(const float* audioHz, std::size_t n) {
  const double scale = 1.0 / static_cast<double>(box_.size());
  for (std::size_t k = 0; k < n; ++k) {
    sum_ += audioHz[k] - box_[at_];
    box_[at_] = audioHz[k];
    at_ = at_ + 1 == box_.size() ? 0 : at_ + 1;
    if (filled_ < box_.size()) {
      ++filled_;
      continue;
    }
    const double x = sum_ * scale;
    if (inStretch_ == 0) high_ = low_ = x;
    high_ = std::max(high_, x);
    low_ = std::min(low_, x);
    if (++inStretch_ < stretch_) continue;
    inStretch_ = 0;
    if (high_ - low_ > maxSpan_) continue;
    const double mid = 0.5 * (high_ + low_);
    centre_ = stretches_ == 0 ? mid : centre_ + kStretchWeight * (mid - centre_);
    ++stretches_;
  }
}

bool CarrierCentre::centre(double& hz) const {
  if (stretches_ < kStretchesNeeded) return false;
  hz = centre_;
  return true;
}

}  // namespace ltr
