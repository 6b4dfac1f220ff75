#include "tools/synth/synth.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "tools/synth/tx_filter.h"
#include "tools/synth/voice.h"
#include "slicer/filter.h"

namespace ltr {

namespace {

constexpr std::size_t kBlock = 4096;

std::uint64_t splitmix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Gain in dB at time t from the step/fade points.
double gainDbAt(const std::vector<GainPoint>& pts, double t, double& from) {
  double g = 0.0;
  for (const GainPoint& p : pts) {
    if (t < p.atSeconds) break;
    if (p.rampSeconds > 0 && t < p.atSeconds + p.rampSeconds)
      g = from + (p.gainDb - from) * (t - p.atSeconds) / p.rampSeconds;
    else
      g = p.gainDb;
    from = p.gainDb;
  }
  return g;
}

double gainAt(const std::vector<GainPoint>& pts, double t) {
  double from = 0.0;
  return std::pow(10.0, gainDbAt(pts, t, from) / 20.0);
}

}  // namespace

SignalRandom::SignalRandom(std::uint64_t seed) {
  for (auto& s : s_) s = splitmix(seed);
}

std::uint64_t SignalRandom::next() {  // xoshiro256**
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

double SignalRandom::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

double SignalRandom::gaussian() {
  if (haveSpare_) {
    haveSpare_ = false;
    return spare_;
  }
  double u, v, s;
  do {
    u = 2.0 * uniform() - 1.0;
    v = 2.0 * uniform() - 1.0;
    s = u * u + v * v;
  } while (s >= 1.0 || s == 0.0);
  const double m = std::sqrt(-2.0 * std::log(s) / s);
  spare_ = v * m;
  haveSpare_ = true;
  return u * m;
}

AudioSynth::AudioSynth(double sampleRate, double amplitude, const Impairments& imp)
    : sampleRate_(sampleRate),
      amplitude_(amplitude),
      imp_(imp),
      bitSeconds_(1.0 / (imp.bitRate * (1.0 + imp.clockPpm * 1e-6))) {
  // N0/2 per Hz on a signal sampled at fs gives a per-sample variance of
  // N0 fs / 2; Eb is A^2 Tb at the nominal bit time.
  auto sigma = [&](double ebN0Db) {
    return std::isfinite(ebN0Db) ? amplitude * std::sqrt(sampleRate / imp.bitRate /
                                                         (2.0 * std::pow(10.0, ebN0Db / 10.0)))
                                 : 0.0;
  };
  noiseSigma_ = sigma(imp.ebN0Db);
  unkeyedSigma_ = std::isnan(imp.unkeyedEbN0Db) ? noiseSigma_ : sigma(imp.unkeyedEbN0Db);
}

void AudioSynth::render(const std::vector<KeyedStretch>& stretches, double seconds,
                        const std::function<void(const float*, std::size_t)>& sink) {
  SignalRandom noise(imp_.seed);
  SignalRandom jitter(imp_.seed ^ 0x5bd1e995ull);
  std::unique_ptr<VoiceSynth> voice;
  const bool haveVoice = std::isfinite(imp_.voiceDb);
  if (haveVoice) voice = std::make_unique<VoiceSynth>(sampleRate_, imp_.seed ^ 0x7f4a7c15ull);
  const double voiceLevel = haveVoice ? amplitude_ * std::pow(10.0, imp_.voiceDb / 20.0) : 0.0;
  const double toneLevel = amplitude_ * std::pow(10.0, imp_.toneDb / 20.0) * std::sqrt(2.0);
  std::size_t firstTone = 0;  // spans before it are over
  TransmitFilter tx1(sampleRate_, imp_.txFilterOrder, imp_.txFilterHz);
  const double high = imp_.inverted ? amplitude_ : -amplitude_;  // level of a 1 bit
  const double dc = imp_.dcOffset * amplitude_;
  const double dt = 1.0 / sampleRate_;
  const bool gainSteady = imp_.gain.empty();

  const bool gated = !std::isnan(imp_.unkeyedEbN0Db);

  // The stretch being sent and the time its next transition is due; while
  // in its lead, `bit` is past the end and the first transition is the
  // first bit's start.
  std::size_t si = 0;
  std::size_t bit = 0;
  double edgeAt = 0;
  bool keyed = false;
  bool inLead = false;
  double level = 0;
  double keyedGain = 1, keyedDc = 0;
  auto bitsStart = [&] { return stretches[si].startSeconds + stretches[si].leadSeconds; };
  auto bitEdge = [&](std::size_t k) {
    double t = bitsStart() + static_cast<double>(k) * bitSeconds_;
    if (imp_.jitterUs > 0 && k > 0) t += jitter.gaussian() * imp_.jitterUs * 1e-6;
    return t;
  };
  auto bitLevel = [&](std::size_t k) { return stretches[si].bits[k] ? high : -high; };

  const auto total = static_cast<std::uint64_t>(std::llround(seconds * sampleRate_));
  float block[kBlock];
  std::uint64_t n = 0;
  while (n < total) {
    const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, total - n));
    for (std::size_t i = 0; i < m; ++i, ++n) {
      const double a = static_cast<double>(n) * dt;
      const double b = a + dt;
      // Area under the NRZ over this sample, transitions inside included.
      double area = 0;
      double t = a;
      bool keyedAny = keyed;
      while (true) {
        if (!keyed && si < stretches.size() && stretches[si].startSeconds < b) {
          const double start = std::max(t, stretches[si].startSeconds);
          area += level * (start - t);
          t = start;
          keyed = !stretches[si].bits.empty();
          if (!keyed) { ++si; continue; }
          keyedAny = true;
          keyedGain = std::pow(10.0, stretches[si].gainDb / 20.0);
          keyedDc = stretches[si].dcOffset * amplitude_;
          inLead = stretches[si].leadSeconds > 0;
          if (inLead) {
            level = stretches[si].leadLevel * high;
            edgeAt = bitsStart();
          } else {
            bit = 0;
            level = bitLevel(0);
            edgeAt = bitEdge(1);
          }
          continue;
        }
        if (keyed && edgeAt < b) {
          const double e = std::max(t, edgeAt);
          area += level * (e - t);
          t = e;
          if (inLead) {
            inLead = false;
            bit = 0;
            level = bitLevel(0);
            edgeAt = bitEdge(1);
          } else if (++bit >= stretches[si].bits.size()) {
            keyed = false;
            level = 0;
            ++si;
          } else {
            level = bitLevel(bit);
            edgeAt = bitEdge(bit + 1);
          }
          continue;
        }
        break;
      }
      area += level * (b - t);
      double x = tx1.step(area * sampleRate_);
      if (haveVoice && (!gated || keyedAny)) x += voiceLevel * voice->next();
      while (firstTone < imp_.tones.size() && imp_.tones[firstTone].endSeconds <= a) ++firstTone;
      for (std::size_t k = firstTone; k < imp_.tones.size() && imp_.tones[k].startSeconds <= a; ++k) {
        const ToneSpan& tone = imp_.tones[k];
        if (a < tone.endSeconds) x += toneLevel * std::sin(2 * 3.14159265358979323846 * tone.hz * a);
      }
      // A stronger or weaker transmitter moves its noise with it: Eb/N0 holds.
      const double sigma = keyedAny ? noiseSigma_ : unkeyedSigma_;
      if (sigma > 0) x += sigma * noise.gaussian();
      if (keyedAny) x = x * keyedGain + keyedDc;
      x += dc;
      if (!gainSteady) x *= gainAt(imp_.gain, a);
      block[i] = static_cast<float>(std::clamp(x, -1.0, 1.0));
    }
    sink(block, m);
  }
}

}  // namespace ltr
