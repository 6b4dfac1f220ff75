#include "sdr/voice_path.h"

#include <cmath>
#include <numbers>

#include <liquid/liquid.h>

namespace ltr {

namespace {

constexpr double kCutHz = 300.0;
constexpr double kDeemphasisHz = 300.0;
// 4th-order Butterworth high-pass: its two pole pairs' quality factors.
constexpr double kQ[2] = {0.54119610, 1.30656296};

}  // namespace

VoicePath::VoicePath(double audioRate) {
  const double w0 = 2.0 * std::numbers::pi * kCutHz / audioRate;
  for (double q : kQ) {
    const double alpha = std::sin(w0) / (2.0 * q), c = std::cos(w0), a0 = 1.0 + alpha;
    highPass_.push_back({static_cast<float>((1.0 + c) / 2.0 / a0), static_cast<float>(-(1.0 + c) / a0),
                         static_cast<float>((1.0 + c) / 2.0 / a0), static_cast<float>(-2.0 * c / a0),
                         static_cast<float>((1.0 - alpha) / a0)});
  }
  const double a = std::exp(-2.0 * std::numbers::pi * kDeemphasisHz / audioRate);
  deemphasis_ = static_cast<float>(a);
  // |H| at 1 kHz of y = (1 - a) x + a y', made one.
  const double w1 = 2.0 * std::numbers::pi * 1000.0 / audioRate;
  const double mag = (1.0 - a) / std::sqrt(1.0 - 2.0 * a * std::cos(w1) + a * a);
  deemphasisGain_ = static_cast<float>(1.0 / mag);
  resampler_ = msresamp_rrrf_create(static_cast<float>(kRate / audioRate), 60.0f);
}

VoicePath::~VoicePath() { msresamp_rrrf_destroy(static_cast<msresamp_rrrf>(resampler_)); }

void VoicePath::process(const float* audio, std::size_t n, std::vector<float>& out) {
  filtered_.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    float x = audio[k];
    for (Section& s : highPass_) x = s.step(x);
    last_ = (1.0f - deemphasis_) * x + deemphasis_ * last_;
    filtered_[k] = last_ * deemphasisGain_;
  }
  const std::size_t at = out.size();
  out.resize(at + n + 16);
  unsigned written = 0;
  msresamp_rrrf_execute(static_cast<msresamp_rrrf>(resampler_), filtered_.data(), static_cast<unsigned>(n),
                        out.data() + at, &written);
  out.resize(at + written);
}

}  // namespace ltr
