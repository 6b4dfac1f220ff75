// The site's IQ as a receiver would take it apart: each carrier where the
// dongle's error puts it, and each repeater, mixed down, filtered and
// FM-demodulated here, decodes through the software slicer to exactly its
// own frames and carries its own call's voice tone, beside a neighbour 40 dB
// stronger.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <set>
#include <vector>

#include "tools/encode/bit_stream.h"
#include "tools/encode/frame_encoder.h"
#include "tools/quality/audio_chain.h"
#include "tools/synth/iq_site.h"

namespace ltr {
namespace {

using Samples = std::vector<std::complex<float>>;

Samples render(IqSiteSynth& synth) {
  Samples s(synth.totalSamples());
  // Odd-sized reads, as a consumer's buffers fall.
  std::size_t at = 0;
  while (std::size_t n = synth.read(s.data() + at, std::min<std::size_t>(777, s.size() - at))) at += n;
  EXPECT_EQ(at, s.size());
  EXPECT_EQ(synth.read(s.data(), 1), 0u);
  return s;
}

// Power of the tone at `hz` over samples [from, from + n): a DFT bin.
double tonePower(const Samples& s, double fs, double hz, std::size_t from, std::size_t n) {
  std::complex<double> acc = 0;
  for (std::size_t i = 0; i < n; ++i)
    acc += std::complex<double>(s[from + i]) *
           std::polar(1.0, -2 * std::numbers::pi * hz * static_cast<double>(from + i) / fs);
  return std::norm(acc / static_cast<double>(n));
}

double db(double p) { return 10 * std::log10(p); }

// A channel of the IQ as discriminator audio at 48 kHz: mixed to 0 Hz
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
  Samples mixed(s.size());
  double cycles = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    mixed[i] = s[i] * std::complex<float>(std::polar(1.0, -2 * std::numbers::pi * cycles));
    cycles += offsetHz(static_cast<double>(i) / fs) / fs;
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

std::vector<EncodedFrame> framesOf(unsigned channel, int n) {
  std::vector<EncodedFrame> f;
  for (int i = 0; i < n; ++i)
    f.push_back(encodeRegular({1, channel, channel, 10 + static_cast<unsigned>(i % 7), channel == 1 ? 2u : 1u}));
  return f;
}

BitStream transmission(const std::vector<EncodedFrame>& frames) {
  BitStream b;
  appendDotting(b, 24);
  for (const EncodedFrame& f : frames) appendFrame(b, f);
  return b;  // the carrier drops on the last frame
}

TEST(IqSite, CarriersImageAndSpikeShowWhereTheDongleDrawsThem) {
  // Two carriers, unmodulated for their whole keying (a lead at the centre
  // and one bit), early and late in the run; a third never keyed.
  const double fs = 240000, centre = 851.05e6, ppm = 60, drift = 0.1, run = 4;
  IqReceiver rx;
  rx.sampleRate = fs;
  rx.centreHz = centre;
  rx.ppm = ppm;
  rx.driftPpm = drift;
  rx.cnDb = 40;
  rx.dcDbfs = -30;
  rx.iqGainDb = 1;
  rx.iqPhaseDeg = 5;
  IqModulation mod;
  std::vector<IqRepeater> reps(3);
  const double rf[] = {851.0125e6, 851.0375e6, 851.0875e6};
  for (int r = 0; r < 3; ++r) {
    reps[static_cast<std::size_t>(r)].rfHz = rf[r];
    reps[static_cast<std::size_t>(r)].levelDbfs = -20;
  }
  for (const double at : {0.1, 3.0}) {
    KeyedStretch k{at, {1}};
    k.leadSeconds = 0.8;
    k.leadLevel = 0;
    reps[0].stretches.push_back(k);
    reps[1].stretches.push_back(k);
  }
  IqSiteSynth synth(rx, mod, reps, run);
  const Samples s = render(synth);
  // 0.2 s bins: 5 Hz wide, while the drift moves a carrier 4 Hz in one.
  const std::size_t n = static_cast<std::size_t>(0.2 * fs);
  for (const double t : {0.3, 3.2}) {
    SCOPED_TRACE(t);
    const auto from = static_cast<std::size_t>(t * fs);
    const double p = (ppm + drift * (t + 0.1) / run) * 1e-6;
    for (int r = 0; r < 3; ++r) {
      SCOPED_TRACE(r);
      // Against a reference 1 + p times too fast, a carrier at F shows at F / (1 + p).
      const double seen = rf[r] / (1 + p) - centre;
      const double at = db(tonePower(s, fs, seen, from, n));
      if (r == 2) {
        EXPECT_LT(at, -60);  // never keyed
        continue;
      }
      // 1 dB and 5 degrees of imbalance move 0.5 dB into the carrier and
      // leave its image 22.3 dB below it.
      EXPECT_NEAR(at, -19.5, 0.3);
      EXPECT_LT(db(tonePower(s, fs, rf[r] - centre, from, n)), -60);  // not where the plan alone puts it
      EXPECT_LT(db(tonePower(s, fs, seen + 40, from, n)), -40);      // and not 40 Hz beside
      EXPECT_NEAR(db(tonePower(s, fs, -seen, from, n)), -20 - 22.3, 0.5);
    }
    EXPECT_NEAR(db(tonePower(s, fs, 0, from, n)), -30, 0.5);
  }
}

TEST(IqSite, EachRepeaterDemodulatesToItsOwnFramesAndItsCallsVoice) {
  // Three repeaters keyed at overlapping times, one 40 dB above its
  // neighbour 25 kHz away, a 60 ppm dongle drifting 1 ppm, noise, DC and
  // imbalance.
  const double fs = 240000, run = 9;
  IqReceiver rx;
  rx.sampleRate = fs;
  rx.centreHz = 851.06e6;
  rx.ppm = 60;
  rx.driftPpm = 1;
  rx.referenceDbfs = -20;
  rx.cnDb = 45;
  rx.dcDbfs = -35;
  rx.iqGainDb = 0.5;
  rx.iqPhaseDeg = 2;
  rx.seed = 7;
  IqModulation mod;
  struct Rep {
    double rf, level;
    double starts[2];
    double toneHz;
  } plan[] = {
      {851.0125e6, -6, {0.3, 5.0}, 650},
      {851.0375e6, -46, {1.0, 5.5}, 1100},  // the weak one beside the strong
      {851.0875e6, -20, {0.5, 4.4}, 1550},
  };
  std::vector<IqRepeater> reps;
  std::vector<std::multiset<std::uint64_t>> sent(3);
  for (unsigned r = 0; r < 3; ++r) {
    IqRepeater rep;
    rep.rfHz = plan[r].rf;
    rep.levelDbfs = plan[r].level;
    for (const double at : plan[r].starts) {
      const auto frames = framesOf(r + 1, 20);
      for (const EncodedFrame& f : frames) sent[r].insert(f.bits);
      const BitStream bits = transmission(frames);
      rep.stretches.push_back({at, bits});
      rep.voice.push_back({at + 0.1, at + static_cast<double>(bits.size()) * mod.bitSeconds, plan[r].toneHz});
    }
    reps.push_back(std::move(rep));
  }
  IqSiteSynth synth(rx, mod, reps, run);
  const Samples s = render(synth);
  for (unsigned r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    // The receiver's estimate of the error is its own business: here the
    // error as it drifts.
    const std::vector<float> audio = demodulate(s, fs, [&](double t) {
      const double p = (rx.ppm + rx.driftPpm * t / run) * 1e-6;
      return plan[r].rf / (1 + p) - rx.centreHz;
    }, plan[r].level - 10);
    AudioChain chain;
    SoftwareSlicer slicer(48000, chain);
    slicer.process(audio.data(), audio.size());
    slicer.finish();
    chain.still(slicer.countsSoFar());
    chain.close();
    std::multiset<std::uint64_t> got;
    for (const DecodedFrame& d : chain.frames()) got.insert(d.bits);
    EXPECT_EQ(got, sent[r]) << got.size() << " decoded of " << sent[r].size();

    // Its voice is its own call's tone, not its neighbours'.
    const Samples voice(audio.begin() + static_cast<long>((plan[r].starts[0] + 1) * 48000),
                        audio.begin() + static_cast<long>((plan[r].starts[0] + 2) * 48000));
    const double own = tonePower(voice, 48000, plan[r].toneHz, 0, voice.size());
    for (unsigned o = 0; o < 3; ++o)
      if (o != r) {
        EXPECT_GT(db(own / tonePower(voice, 48000, plan[o].toneHz, 0, voice.size())), 30) << o;
      }
  }
}

TEST(IqSite, TimesOfTheSiteStretchByTheDonglesError) {
  IqReceiver rx;
  rx.sampleRate = 48000;
  rx.ppm = 100;
  rx.driftPpm = 50;
  IqSiteSynth synth(rx, {}, {}, 100);
  // 100 ppm fast at the start, 150 at the end: on average 125.
  EXPECT_NEAR(synth.fileSeconds(100) - 100, 100 * 125e-6, 1e-5);
  for (const double t : {0.0, 1.0, 50.0, 99.0}) EXPECT_NEAR(synth.siteSeconds(synth.fileSeconds(t)), t, 1e-9);
  EXPECT_DOUBLE_EQ(synth.ppmAt(50), 125);
}

}  // namespace
}  // namespace ltr
