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
#include "tools/synth/iq_site.h"
#include "tests/tools/iq_receiver.h"

namespace ltr {
namespace {

Samples render(IqSiteSynth& synth) {
  Samples s(synth.totalSamples());
  // Odd-sized reads, as a consumer's buffers fall.
  std::size_t at = 0;
  while (std::size_t n = synth.read(s.data() + at, std::min<std::size_t>(777, s.size() - at))) at += n;
  EXPECT_EQ(at, s.size());
  EXPECT_EQ(synth.read(s.data(), 1), 0u);
  return s;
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

TEST(IqSite, CarriersImageSpikeAndNoiseShowWhereAndAsTheDongleDrawsThem) {
  // Two carriers, unmodulated for their whole keying (a lead at the centre
  // and one bit), early and late in the run; a third never keyed.
  // Where: a fast reference shows every carrier low. How strong: the level,
  // the fade, the imbalance. Also the DC spike and the noise floor.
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
  reps[1].fades = {{2.0, -10, 0.5}};  // the second fades 10 dB before its second keying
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
      const double faded = r == 1 && t > 2 ? -10 : 0;
      EXPECT_NEAR(at, -19.5 + faded, 0.3);
      EXPECT_LT(db(tonePower(s, fs, rf[r] - centre, from, n)), -60);  // not where the plan alone puts it
      EXPECT_LT(db(tonePower(s, fs, seen + 40, from, n)), -40);      // and not 40 Hz beside
      EXPECT_NEAR(db(tonePower(s, fs, -seen, from, n)), -20 - 22.3 + faded, 0.5);
    }
    EXPECT_NEAR(db(tonePower(s, fs, 0, from, n)), -30, 0.5);
  }
  // Between the keyings only the noise: 40 dB below a -20 dBFS carrier in
  // 12.5 kHz makes -47.2 dBFS over 240 kHz, and Q's 1 dB more gain adds 0.5.
  const std::complex<float> dc = std::polar(std::sqrt(1e-3f), static_cast<float>(std::numbers::pi / 4));
  double noise = 0;
  for (std::size_t i = static_cast<std::size_t>(1.5 * fs); i < static_cast<std::size_t>(2.5 * fs); ++i) noise += std::norm(s[i] - dc);
  EXPECT_NEAR(db(noise / fs), -47.2 + 0.53, 0.2);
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
    const std::multiset<std::uint64_t> got = decodeAudio(audio);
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
