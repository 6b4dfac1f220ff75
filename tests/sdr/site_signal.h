// What the IQ path's tests share: a site's frames as FM carriers in a band,
// and a sink that decodes every channel with the burst monitor's chain.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "sdr/site_demodulator.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/frame_encoder.h"
#include "tools/quality/audio_chain.h"
#include "tools/quality/fm_band.h"

namespace ltr::test {

// 1 kHz of deviation for the data, as sites send it.
inline constexpr double kDataAmplitude = 0.2;

// Regular LTR frames of repeater `home`, `n` of them, all different.
inline std::vector<EncodedFrame> repeaterFrames(unsigned home, int n, unsigned first = 0) {
  std::vector<EncodedFrame> f;
  for (int i = 0; i < n; ++i) {
    const unsigned k = first + static_cast<unsigned>(i);
    f.push_back(encodeRegular({1, home, home, 10 + k % 200, 1 + (k + home) % 5}));
  }
  return f;
}

inline std::multiset<std::uint64_t> bitsOf(const std::vector<EncodedFrame>& frames) {
  std::multiset<std::uint64_t> s;
  for (const auto& f : frames) s.insert(f.bits);
  return s;
}

inline std::multiset<std::uint64_t> bitsOf(const std::vector<DecodedFrame>& frames) {
  std::multiset<std::uint64_t> s;
  for (const auto& f : frames) s.insert(f.bits);
  return s;
}

// A transmission of `frames` keyed at `at`: the carrier comes up, 0.2 s of
// quiet carrier, the frames, 0.1 s after the last before it drops.
struct Transmission {
  std::vector<KeyedStretch> stretches;
  std::pair<double, double> keyed;
};

inline Transmission transmission(const std::vector<EncodedFrame>& frames, double at) {
  const BitStream bits = backToBack(frames, 24);
  AudioSynth probe(kFmAudioRate, kDataAmplitude, {});
  const double start = at + 0.2;
  const double end = start + static_cast<double>(bits.size()) * probe.bitSeconds() + 0.1;
  return {{{start, bits}}, {at, end}};
}

// One carrier keyed for each transmission in turn.
inline FmCarrier carrier(double rfHz, double levelDb, const std::vector<Transmission>& t, double seconds,
                         const Impairments& imp = {}) {
  FmCarrier c;
  c.rfHz = rfHz;
  c.levelDb = levelDb;
  std::vector<KeyedStretch> all;
  for (const auto& x : t) {
    all.insert(all.end(), x.stretches.begin(), x.stretches.end());
    c.keyed.push_back(x.keyed);
  }
  c.audio = fmAudio(all, seconds, kDataAmplitude, imp);
  return c;
}

class DecodingSink : public SiteDemodSink {
 public:
  explicit DecodingSink(std::size_t channels) {
    for (std::size_t i = 0; i < channels; ++i) chains_.push_back(std::make_unique<AudioChain>());
    last_.assign(channels, 0);
  }
  void edge(std::size_t channel, bool level, std::uint64_t counts) override {
    if (counts < last_[channel]) backwards_ = true;
    last_[channel] = counts;
    edges_.push_back({channel, level, counts});
    chains_[channel]->edge(level, counts);
  }
  void close() {
    for (auto& c : chains_) c->close();
  }
  const std::vector<DecodedFrame>& frames(std::size_t channel) const { return chains_[channel]->frames(); }
  struct Edge {
    std::size_t channel;
    bool level;
    std::uint64_t counts;
    bool operator==(const Edge&) const = default;
  };
  const std::vector<Edge>& edges() const { return edges_; }
  bool wentBackwards() const { return backwards_; }

 private:
  std::vector<std::unique_ptr<AudioChain>> chains_;
  std::vector<std::uint64_t> last_;
  std::vector<Edge> edges_;
  bool backwards_ = false;
};

// Renders the band through a demodulator into `sink`.
inline void demodulate(SiteDemodulator& demod, const FmBand& band, const std::vector<FmCarrier>& carriers,
                       double seconds) {
  renderFmBand(band, carriers, seconds, [&](const std::complex<float>* x, std::size_t n) { demod.process(x, n); });
  demod.finish();
}

inline SiteDemodSettings demodSettings(const FmBand& band, std::vector<double> channels) {
  SiteDemodSettings s;
  s.inputRate = band.rate;
  s.centreHz = band.centreHz;
  s.channelHz = std::move(channels);
  s.fixedError = true;
  s.ppm = 0;
  return s;
}

}  // namespace ltr::test
