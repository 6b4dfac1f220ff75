// A band of FM carriers as an SDR would capture it, for the IQ path's tests,
// benchmarks and sweeps: each carrier frequency-modulated by the
// synthesiser's discriminator audio (5 kHz of deviation at full scale),
// keyed in stretches, with the receiver's noise, frequency error and drift,
// DC spike and IQ imbalance. Rendered in blocks; deterministic per seed.
#pragma once

#include <cmath>
#include <complex>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "tools/synth/synth.h"

namespace ltr {

struct FmCarrier {
  double rfHz = 0;
  double levelDb = -20;  // carrier power, dB full scale
  // Discriminator audio of the whole run at kFmAudioRate (tools/synth).
  std::vector<float> audio;
  // Keyed between these times (seconds), each pair on then off.
  std::vector<std::pair<double, double>> keyed;
};

struct FmBand {
  double rate = 2.4e6;
  double centreHz = 851e6;
  double noiseDb = -INFINITY;  // noise power in 25 kHz, dB full scale
  double ppm = 0;               // receiver error at the start (rtl_sdr's sense)
  double ppmPerSecond = 0;      // its drift
  std::complex<float> dc{0, 0};
  double iqGainDb = 0, iqPhaseDeg = 0;
  std::uint64_t seed = 1;
};

inline constexpr double kFmAudioRate = 48000.0;
inline constexpr double kFmFullScaleHz = 5000.0;

// Discriminator audio of `stretches` (the synthesiser's) for `seconds`.
inline std::vector<float> fmAudio(const std::vector<KeyedStretch>& stretches, double seconds, double amplitude,
                                  const Impairments& imp = {}) {
  std::vector<float> out;
  AudioSynth synth(kFmAudioRate, amplitude, imp);
  synth.render(stretches, seconds, [&](const float* x, std::size_t n) { out.insert(out.end(), x, x + n); });
  return out;
}

inline void renderFmBand(const FmBand& band, const std::vector<FmCarrier>& carriers, double seconds,
                         const std::function<void(const std::complex<float>*, std::size_t)>& sink) {
  using Cd = std::complex<double>;
  constexpr std::size_t kBlock = 8192;
  const double twoPi = 2.0 * std::numbers::pi;
  const auto total = static_cast<std::uint64_t>(seconds * band.rate);
  SignalRandom rng(band.seed);
  const double noisePower = std::isfinite(band.noiseDb) ? std::pow(10.0, band.noiseDb / 10.0) * band.rate / 25e3 : 0;
  const double sigma = std::sqrt(noisePower / 2);
  const double g = std::pow(10.0, band.iqGainDb / 20.0), ph = band.iqPhaseDeg * std::numbers::pi / 180.0;
  struct State {
    Cd carrierPhasor{1, 0};
    double modPhase = 0;  // radians, at audio sample `done`
    std::size_t done = 0;
    std::complex<double> prevMod{1, 0}, nextMod{1, 0};
  };
  std::vector<State> st(carriers.size());
  std::vector<std::complex<float>> block(kBlock);
  for (std::uint64_t at = 0; at < total; at += kBlock) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, total - at));
    const double t0 = static_cast<double>(at) / band.rate;
    const double ppm = band.ppm + band.ppmPerSecond * t0;
    for (std::size_t k = 0; k < n; ++k) block[k] = {static_cast<float>(sigma * rng.gaussian()), static_cast<float>(sigma * rng.gaussian())};
    for (std::size_t c = 0; c < carriers.size(); ++c) {
      const FmCarrier& car = carriers[c];
      State& s = st[c];
      const double offset = car.rfHz - band.centreHz - car.rfHz * ppm * 1e-6;
      const Cd step = std::polar(1.0, twoPi * offset / band.rate);
      const double amp = std::sqrt(std::pow(10.0, car.levelDb / 10.0));
      for (std::size_t k = 0; k < n; ++k) {
        const double t = static_cast<double>(at + k) / band.rate;
        // The modulation's phase, integrated at the audio's rate and
        // interpolated between its samples.
        const double pos = t * kFmAudioRate;
        while (static_cast<double>(s.done) < pos) {
          const float a = s.done < car.audio.size() ? car.audio[s.done] : 0.0f;
          s.prevMod = s.nextMod;
          s.modPhase += twoPi * kFmFullScaleHz * a / kFmAudioRate;
          s.nextMod = std::polar(1.0, s.modPhase);
          ++s.done;
        }
        const double frac = s.done == 0 ? 0 : pos - static_cast<double>(s.done - 1);
        const Cd mod = s.prevMod + (s.nextMod - s.prevMod) * frac;
        double key = 0;
        for (const auto& [on, off] : car.keyed) {
          // 2 ms ramps, as a transmitter's power comes up and down.
          const double up = std::clamp((t - on) / 0.002, 0.0, 1.0), down = std::clamp((off - t) / 0.002, 0.0, 1.0);
          key = std::max(key, std::min(up, down));
        }
        if (key > 0) {
          const Cd v = amp * key * s.carrierPhasor * mod;
          block[k] += std::complex<float>(static_cast<float>(v.real()), static_cast<float>(v.imag()));
        }
        s.carrierPhasor *= step;
      }
      s.carrierPhasor /= std::abs(s.carrierPhasor);
    }
    for (std::size_t k = 0; k < n; ++k) {
      const float i = block[k].real(), q = block[k].imag();
      block[k] = std::complex<float>(i, static_cast<float>(g * (q * std::cos(ph) + i * std::sin(ph)))) + band.dc;
    }
    sink(block.data(), n);
  }
}

}  // namespace ltr
