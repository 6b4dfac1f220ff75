#include "scanner/voice_shaper.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ltr {

namespace {

constexpr double kBlockSeconds = 0.010;
// Blocks of noise before the squelch closes: a weak carrier's hiss at the
// level does not chop a word; noise well above it closes it at once.
constexpr int kCloseAfterBlocks = 3;
constexpr double kCloseAtOnceDb = 6;
constexpr std::int32_t kUnityVolume = 130;
constexpr double kDbPerVolumeStep = 0.2;
// At the start volume a carrier swung by the full 5 kHz peaks at half
// scale: a 3 kHz swing of a low voice, lifted by the de-emphasis, still fits.
constexpr double kUnityGain = 0.5;
// Above the voice: 3.4 kHz, or near the top of a lower rate's band.
constexpr double kNoiseHz = 3400;
constexpr double kNoiseOfRate = 0.425;
// A 4th-order Butterworth high-pass: its two pole pairs' quality factors.
constexpr double kQ[2] = {0.54119610, 1.30656296};

}  // namespace

VoiceShaper::VoiceShaper(double inputRate, double outputRate)
    : step_(inputRate > 0 && outputRate > 0 ? inputRate / outputRate : 1.0),
      blockSize_(std::max<std::size_t>(1, static_cast<std::size_t>(inputRate * kBlockSeconds))) {
  block_.reserve(blockSize_);
  position_ = step_;
  const double fc = std::min(kNoiseHz, kNoiseOfRate * inputRate);
  const double w0 = 2 * std::numbers::pi * fc / (inputRate > 0 ? inputRate : 8000);
  for (int k = 0; k < 2; ++k) {
    const double alpha = std::sin(w0) / (2 * kQ[k]), c = std::cos(w0), a0 = 1 + alpha;
    noiseFilter_[k] = {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
  }
}

double VoiceShaper::gainOf(std::int32_t volume) {
  if (volume <= 0) return 0;
  return kUnityGain * std::pow(10.0, (std::min(volume, 255) - kUnityVolume) * kDbPerVolumeStep / 20.0);
}

double VoiceShaper::noiseLimitDb(std::int32_t squelch) {
  // -10 dB at 1 (the hiss of no carrier measures -25 to -20 dB a block)
  // down to -73 dB at 255 (a carrier some 40 dB over the noise): the start
  // value 80, -30 dB, opens on a carrier 5 dB over the noise in its channel.
  return -10 - 0.25 * (std::clamp(squelch, 1, 255) - 1);
}

void VoiceShaper::process(const float* in, std::size_t n, bool on, std::int32_t volume, std::int32_t squelch,
                          std::vector<std::int16_t>& out) {
  for (std::size_t i = 0; i < n; ++i) {
    const float x = std::isfinite(in[i]) ? in[i] : 0.0f;
    // Voice lies below the filter, the discriminator's noise spreads over it.
    double h = x;
    for (Section& s : noiseFilter_) h = s.step(h);
    noiseSum_ += h * h;
    block_.push_back(x);
    if (block_.size() >= blockSize_) finishBlock(on, volume, squelch, out);
  }
}

void VoiceShaper::finishBlock(bool on, std::int32_t volume, std::int32_t squelch, std::vector<std::int16_t>& out) {
  const double noise = noiseSum_ / static_cast<double>(block_.size());
  lastNoiseDb_ = 10 * std::log10(noise + 1e-20);
  noiseSum_ = 0;
  const double limit = noiseLimitDb(squelch);
  if (squelch <= 0 || lastNoiseDb_ <= limit) {
    open_ = true;
    closingBlocks_ = 0;
  } else if (lastNoiseDb_ > limit + kCloseAtOnceDb || ++closingBlocks_ >= kCloseAfterBlocks) {
    // A carrier gone leaves the hiss far above any level: no burst of it.
    open_ = false;
  }
  const float gain = on && open_ ? static_cast<float>(gainOf(volume)) : 0.0f;
  for (float x : block_) resample(x * gain, out);
  block_.clear();
}

void VoiceShaper::resample(float x, std::vector<std::int16_t>& out) {
  // position_: where the next output sample falls, in input samples after previous_.
  while (position_ <= 1.0) {
    const double y = previous_ + (x - previous_) * position_;
    out.push_back(static_cast<std::int16_t>(std::lround(std::clamp(y, -1.0, 1.0) * 32767.0)));
    position_ += step_;
  }
  position_ -= 1.0;
  previous_ = x;
}

}  // namespace ltr
