// A receiver of one channel of an IQ recording, the plainest that works,
// for tests of the generator's IQ: a mixer, a low-pass and the phase step
// of the conjugate product; then the software slicer and the burst
// monitor's decoding chain.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <set>
#include <vector>

#include "tools/quality/audio_chain.h"

namespace ltr {

using Samples = std::vector<std::complex<float>>;

// Power of the tone at `hz` over samples [from, from + n): a DFT bin.
inline double tonePower(const Samples& s, double fs, double hz, std::size_t from, std::size_t n) {
  std::complex<double> acc = 0;
  for (std::size_t i = 0; i < n; ++i)
    acc += std::complex<double>(s[from + i]) *
           std::polar(1.0, -2 * std::numbers::pi * hz * static_cast<double>(from + i) / fs);
  return std::norm(acc / static_cast<double>(n));
}

inline double db(double p) { return 10 * std::log10(p); }

// A channel of the IQ (at a multiple of 48 kHz) as discriminator audio at 48 kHz: mixed to 0 Hz
// (following `offsetHz` of the time), low-passed (Blackman-windowed sinc,
// 7 kHz) while decimating, then the phase step between samples; silent
// while the channel's power over 1 ms is below `squelchDbfs`, as a
// receiver's squelch closes when the carrier drops.
template <class Offset>
std::vector<float> demodulate(const Samples& s, double fs, Offset offsetHz, double squelchDbfs) {
  const int decim = static_cast<int>(std::lround(fs / 48000));
  const double cutoff = 7000 / fs;
  const int taps = 12 * decim + 1;
  std::vector<double> h(static_cast<std::size_t>(taps));
  double sum = 0;
  for (int k = 0; k < taps; ++k) {
    const double m = k - (taps - 1) / 2.0;
    const double sinc = m == 0 ? 2 * cutoff : std::sin(2 * std::numbers::pi * cutoff * m) / (std::numbers::pi * m);
    const double w = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * k / (taps - 1)) +
                     0.08 * std::cos(4 * std::numbers::pi * k / (taps - 1));
    h[static_cast<std::size_t>(k)] = sinc * w;
    sum += sinc * w;
  }
  // The oscillator steps by a phasor, its frequency and phase set afresh
  // every 1024 samples.
  Samples mixed(s.size());
  double cycles = 0;
  for (std::size_t i = 0; i < s.size(); i += 1024) {
    const double hz = offsetHz(static_cast<double>(i) / fs);
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi * hz / fs);
    std::complex<double> lo = std::polar(1.0, -2 * std::numbers::pi * cycles);
    const std::size_t end = std::min(s.size(), i + 1024);
    for (std::size_t k = i; k < end; ++k, lo *= step) mixed[k] = s[k] * std::complex<float>(lo);
    cycles += hz * static_cast<double>(end - i) / fs;
    cycles -= std::floor(cycles);
  }
  const double outRate = fs / decim;
  std::vector<float> audio;
  std::complex<double> last = 0;
  const double squelch = std::pow(10.0, squelchDbfs / 10);
  constexpr std::size_t kWindow = 48;
  std::vector<double> powers(kWindow, 0.0);
  double power = 0;
  for (std::size_t i = static_cast<std::size_t>(taps); i < mixed.size(); i += static_cast<std::size_t>(decim)) {
    std::complex<double> y = 0;
    for (int k = 0; k < taps; ++k) y += h[static_cast<std::size_t>(k)] * std::complex<double>(mixed[i - static_cast<std::size_t>(k)]);
    y /= sum;
    double& slot = powers[audio.size() % kWindow];
    power += std::norm(y) - slot;
    slot = std::norm(y);
    // 20 kHz of deviation is full scale: the data sits near 0.05.
    const double hz = std::arg(y * std::conj(last)) * outRate / (2 * std::numbers::pi);
    audio.push_back(power / kWindow < squelch ? 0.0f : static_cast<float>(hz / 20000));
    last = y;
  }
  return audio;
}

// The frames a channel decodes to (demodulated as above, 48 kHz audio).
inline std::multiset<std::uint64_t> decodeAudio(const std::vector<float>& audio) {
  AudioChain chain;
  SoftwareSlicer slicer(48000, chain);
  slicer.process(audio.data(), audio.size());
  slicer.finish();
  chain.still(slicer.countsSoFar());
  chain.close();
  std::multiset<std::uint64_t> got;
  for (const DecodedFrame& d : chain.frames()) got.insert(d.bits);
  return got;
}

}  // namespace ltr
