#include "recording/voice_chain.h"

#include <cmath>
#include <numbers>

#include <liquid/liquid.h>

namespace ltr {

namespace {

// The 300 Hz corner of the voice band: the control data stays below it.
constexpr double kVoiceLowHz = 300.0;
// Land mobile FM pre-emphasis rises 6 dB an octave over the voice band;
// one pole at 750 us undoes it.
constexpr double kDeemphasisSeconds = 750e-6;

msresamp_rrrf resamplerOf(void* p) { return static_cast<msresamp_rrrf>(p); }
firdecim_rrrf decimatorOf(void* p) { return static_cast<firdecim_rrrf>(p); }

}  // namespace

VoiceChain::VoiceChain(double inputRate, bool shape) : rate_(inputRate), shape_(shape) {
  // Eighth-order Butterworth high-pass in four sections: the data sits an
  // octave below the corner, and de-emphasis lifts it by 12 dB again.
  const double qs[4] = {0.5097956, 0.6013449, 0.8999762, 2.5629154};
  const double w0 = 2 * std::numbers::pi * kVoiceLowHz / inputRate;
  for (int i = 0; i < 4; ++i) {
    const double alpha = std::sin(w0) / (2 * qs[i]);
    const double cosw = std::cos(w0);
    const double a0 = 1 + alpha;
    Section& s = highPass_[i];
    s.b0 = static_cast<float>((1 + cosw) / 2 / a0);
    s.b1 = static_cast<float>(-(1 + cosw) / a0);
    s.b2 = s.b0;
    s.a1 = static_cast<float>(-2 * cosw / a0);
    s.a2 = static_cast<float>((1 - alpha) / a0);
  }
  deemphasisA_ = static_cast<float>(1 - std::exp(-1 / (inputRate * kDeemphasisSeconds)));
  // Unity at 1 kHz.
  const double fc = 1 / (2 * std::numbers::pi * kDeemphasisSeconds);
  deemphasisGain_ = static_cast<float>(std::sqrt(1 + (1000 / fc) * (1000 / fc)));
  const double whole = std::round(inputRate / kRecordingRate);
  if (std::fabs(inputRate - kRecordingRate) <= 0.5) return;
  if (whole >= 2 && std::fabs(inputRate - whole * kRecordingRate) < 1e-6) {
    ratio_ = static_cast<unsigned>(whole);
    decimator_ = firdecim_rrrf_create_kaiser(ratio_, 8, 60.0f);
    firdecim_rrrf_set_scale(decimatorOf(decimator_), 1.0f / static_cast<float>(ratio_));
  } else {
    resampler_ = msresamp_rrrf_create(static_cast<float>(kRecordingRate / inputRate), 60.0f);
  }
}

VoiceChain::~VoiceChain() {
  if (resampler_ != nullptr) msresamp_rrrf_destroy(resamplerOf(resampler_));
  if (decimator_ != nullptr) firdecim_rrrf_destroy(decimatorOf(decimator_));
}

void VoiceChain::reset() {
  for (Section& s : highPass_) s.s1 = s.s2 = 0;
  deemphasisY_ = 0;
  if (resampler_ != nullptr) msresamp_rrrf_reset(resamplerOf(resampler_));
  if (decimator_ != nullptr) firdecim_rrrf_reset(decimatorOf(decimator_));
  pending_.clear();
}

void VoiceChain::process(const float* in, std::size_t n, std::vector<float>& out) {
  const float* shaped = in;
  if (shape_) {
    scratch_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      float x = in[i];
      for (Section& section : highPass_) x = section.step(x);
      deemphasisY_ += deemphasisA_ * (x - deemphasisY_);
      scratch_[i] = deemphasisY_ * deemphasisGain_;
    }
    shaped = scratch_.data();
  }
  if (decimator_ != nullptr) {
    std::size_t i = 0;
    float y = 0;
    // Finish the step begun last time, then whole steps from the input.
    while (!pending_.empty() && i < n) {
      pending_.push_back(shaped[i++]);
      if (pending_.size() == ratio_) {
        firdecim_rrrf_execute(decimatorOf(decimator_), pending_.data(), &y);
        out.push_back(y);
        pending_.clear();
        break;
      }
    }
    const std::size_t steps = (n - i) / ratio_;
    if (steps > 0) {
      const std::size_t at = out.size();
      out.resize(at + steps);
      firdecim_rrrf_execute_block(decimatorOf(decimator_), const_cast<float*>(shaped + i),
                                  static_cast<unsigned>(steps), out.data() + at);
      i += steps * ratio_;
    }
    pending_.insert(pending_.end(), shaped + i, shaped + n);
    return;
  }
  if (resampler_ == nullptr) {
    out.insert(out.end(), shaped, shaped + n);
    return;
  }
  const std::size_t at = out.size();
  const double ratio = kRecordingRate / rate_;
  out.resize(at + static_cast<std::size_t>(std::ceil(1 + 2 * ratio * static_cast<double>(n))) + 8);
  unsigned written = 0;
  // liquid takes a non-const input; it does not write to it.
  msresamp_rrrf_execute(resamplerOf(resampler_), const_cast<float*>(shaped), static_cast<unsigned>(n), out.data() + at,
                        &written);
  out.resize(at + written);
}

}  // namespace ltr
