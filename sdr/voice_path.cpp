#include "sdr/voice_path.h"

#include <cmath>
#include <numbers>

#include "sdr/channel_extractor.h"

namespace ltr {

namespace {

constexpr double kCutHz = 300.0;
constexpr double kDeemphasisHz = 300.0;
constexpr double kVoiceTopHz = 3400.0;
// 4th-order Butterworth high-pass: its two pole pairs' quality factors.
constexpr double kQ[2] = {0.54119610, 1.30656296};

}  // namespace

VoicePath::VoicePath(double audioRate) : step_(audioRate / kRate) {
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
  // Down from where the voice rate's images would fold onto the voice.
  taps_ = lowPassTaps(audioRate, kVoiceTopHz, kRate - kVoiceTopHz);
  history_.assign(2 * taps_.size(), 0.0f);
}

float VoicePath::lowPass(float x) {
  const std::size_t n = taps_.size();
  history_[at_] = history_[at_ + n] = x;
  at_ = at_ + 1 == n ? 0 : at_ + 1;
  // history_[at_ .. at_ + n) is the window, oldest first.
  const float* w = history_.data() + at_;
  float sum = 0;
  for (std::size_t k = 0; k < n; ++k) sum += w[k] * taps_[n - 1 - k];
  return sum;
}

void VoicePath::process(const float* audio, std::size_t n, std::vector<float>& out) {
  for (std::size_t k = 0; k < n; ++k) {
    float x = audio[k];
    for (Section& s : highPass_) x = s.step(x);
    last_ = (1.0f - deemphasis_) * x + deemphasis_ * last_;
    y_[0] = y_[1];
    y_[1] = y_[2];
    y_[2] = y_[3];
    y_[3] = lowPass(last_ * deemphasisGain_);
    // Outputs between y_[1] and y_[2], by cubic (Catmull-Rom) interpolation.
    next_ -= 1.0;
    while (next_ < 1.0) {
      if (next_ >= 0.0) {
        const auto t = static_cast<float>(next_);
        const float p0 = y_[0], p1 = y_[1], p2 = y_[2], p3 = y_[3];
        out.push_back(p1 + 0.5f * t * (p2 - p0 + t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0))));
      }
      next_ += step_;
    }
  }
}

}  // namespace ltr
