#include "tools/synth/voice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ltr {

namespace {
constexpr double kHighPassHz = 300.0;
constexpr double kHighPassQ[2] = {0.54119610, 1.30656296};  // 4th-order Butterworth
constexpr double kCalibrationSeconds = 20.0;
// The splatter filter: every land-mobile transmitter keeps its voice under
// 3 kHz (4th-order Butterworth here).
constexpr double kSplatterHz = 3000.0;
// The deviation limiter clips the voice at this many times its rms: set, as
// a radio shop sets it, so that the loud syllables of normal speech touch
// it (speech peaks run 10 to 15 dB over its rms).
constexpr double kLimitTimesRms = 3.5;
}  // namespace

void VoiceSynth::Resonator::tune(double fs, double f, double bw) {
  const double r = std::exp(-std::numbers::pi * bw / fs);
  a1 = static_cast<float>(-2.0 * r * std::cos(2.0 * std::numbers::pi * f / fs));
  a2 = static_cast<float>(r * r);
  g = static_cast<float>(1.0 - r);
}

VoiceSynth::VoiceSynth(double sampleRate, std::uint64_t seed) : rate_(sampleRate), rng_(seed) {
  for (int i = 0; i < 2; ++i) {
    const double w0 = 2.0 * std::numbers::pi * kHighPassHz / rate_;
    const double alpha = std::sin(w0) / (2.0 * kHighPassQ[i]);
    const double c = std::cos(w0);
    const double a0 = 1.0 + alpha;
    hp_[i].b0 = static_cast<float>((1.0 + c) / 2.0 / a0);
    hp_[i].b1 = static_cast<float>(-(1.0 + c) / a0);
    hp_[i].b2 = hp_[i].b0;
    hp_[i].a1 = static_cast<float>(-2.0 * c / a0);
    hp_[i].a2 = static_cast<float>((1.0 - alpha) / a0);
  }
  const double splatter = std::min(kSplatterHz, 0.45 * rate_);
  for (int i = 0; i < 2; ++i) lp_[i] = Biquad::lowPass(rate_, splatter, kHighPassQ[i]);
  newSyllable();
  // Calibrate the levels on copies so that the real stream starts fresh:
  // the microphone's, then what is on the air after the limiter and filter.
  const auto n = static_cast<long>(kCalibrationSeconds * rate_);
  auto rmsOf = [n](VoiceSynth probe, bool air) {
    double sum = 0;
    for (long i = 0; i < n; ++i) {
      const double v = air ? probe.next() : probe.raw();
      sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(n));
  };
  const double mic = rmsOf(*this, false);
  scale_ = mic > 0 ? static_cast<float>(1.0 / mic) : 1.0f;
  limit_ = static_cast<float>(kLimitTimesRms);
  const double air = rmsOf(*this, true);
  outScale_ = air > 0 ? static_cast<float>(1.0 / air) : 1.0f;
}

void VoiceSynth::newSyllable() {
  // Syllables of 80-300 ms; one in five is a pause, one in six unvoiced.
  syllableLeft_ = static_cast<long>((0.08 + 0.22 * rng_.uniform()) * rate_);
  const double u = rng_.uniform();
  voiced_ = u > 0.15;
  const bool pause = u > 0.8;
  envelope_ = pause ? 0.0 : 0.5 + 0.5 * rng_.uniform();
  pitchTarget_ = 90.0 + 130.0 * rng_.uniform();
  f1_.tune(rate_, 350.0 + 500.0 * rng_.uniform(), 90.0);
  f2_.tune(rate_, 900.0 + 1500.0 * rng_.uniform(), 140.0);
  f1Gain_ = static_cast<float>(1.0 + rng_.uniform());
  f2Gain_ = static_cast<float>(0.3 + 0.7 * rng_.uniform());
}

float VoiceSynth::raw() {
  if (--syllableLeft_ <= 0) newSyllable();
  pitchHz_ += (pitchTarget_ - pitchHz_) * (20.0 / rate_);
  phase_ += pitchHz_ / rate_;
  float source;
  if (voiced_) {
    source = 0;
    if (phase_ >= 1.0) {
      phase_ -= 1.0;
      source = 1.0f;
    }
  } else {
    source = static_cast<float>(0.05 * rng_.gaussian());
  }
  const float shaped = f1Gain_ * f1_.step(source) + f2Gain_ * f2_.step(source);
  float y = static_cast<float>(envelope_) * shaped;
  for (auto& h : hp_) y = h.step(y);
  return y;
}

float VoiceSynth::onAir(float microphone) {
  float y = limit_ > 0 ? std::clamp(microphone, -limit_, limit_) : microphone;
  for (auto& f : lp_) y = f.step(y);
  return y;
}

float VoiceSynth::next() { return outScale_ * onAir(scale_ * raw()); }

}  // namespace ltr
