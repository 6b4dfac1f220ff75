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

}  // namespace

VoiceChain::VoiceChain(double inputRate, bool shape) : rate_(inputRate), shape_(shape) {
  // Fourth-order Butterworth high-pass: two sections, Q 0.541 and 1.307.
  const double qs[2] = {0.5411961, 1.3065630};
  const double w0 = 2 * std::numbers::pi * kVoiceLowHz / inputRate;
  for (int i = 0; i < 2; ++i) {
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
  if (std::fabs(inputRate - kRecordingRate) > 0.5)
    resampler_ = msresamp_rrrf_create(static_cast<float>(kRecordingRate / inputRate), 60.0f);
}

VoiceChain::~VoiceChain() {
  if (resampler_ != nullptr) msresamp_rrrf_destroy(resamplerOf(resampler_));
}

void VoiceChain::reset() {
  for (Section& s : highPass_) s.s1 = s.s2 = 0;
  deemphasisY_ = 0;
  if (resampler_ != nullptr) msresamp_rrrf_reset(resamplerOf(resampler_));
}

void VoiceChain::process(const float* in, std::size_t n, std::vector<float>& out) {
  const float* shaped = in;
  if (shape_) {
    scratch_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      float x = highPass_[1].step(highPass_[0].step(in[i]));
      deemphasisY_ += deemphasisA_ * (x - deemphasisY_);
      scratch_[i] = deemphasisY_ * deemphasisGain_;
    }
    shaped = scratch_.data();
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
