// The IQ path from the band to each channel's edges: what a channel's
// frames decode to against the same audio through the audio path, many
// channels at once, a receiver's own faults, its frequency error, and the
// channels it cannot give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>

#include "tests/sdr/site_signal.h"

namespace ltr::test {
namespace {

struct RateCase {
  double rate;
  double offsetHz;  // the channel from the band's centre
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.rate << " samples/s"; }

class FromIq : public ::testing::TestWithParam<RateCase> {};

// The same discriminator audio decodes to the same frames whether it comes
// off a receiver's discriminator or FM-modulated through the IQ path.
TEST_P(FromIq, ChannelDecodesAsTheSameAudio) {
  const RateCase c = GetParam();
  const auto frames = repeaterFrames(3, 20);
  const Transmission t = transmission(frames, 0.5);
  const double seconds = t.keyed.second + 0.6;
  Impairments imp;
  imp.ebN0Db = 22;  // the audio's own noise, the same on both paths
  FmBand band;
  band.rate = c.rate;
  band.noiseDb = -55;  // carrier to noise 35 dB: the IQ path adds next to nothing
  const FmCarrier car = carrier(band.centreHz + c.offsetHz, -20, {t}, seconds, imp);

  AudioChain audioPath;
  SoftwareSlicer slicer(kFmAudioRate, audioPath);
  slicer.process(car.audio.data(), car.audio.size());
  slicer.finish();
  audioPath.close();

  DecodingSink sink(1);
  SiteDemodulator demod(demodSettings(band, {car.rfHz}), sink);
  demodulate(demod, band, {car}, seconds);
  sink.close();

  EXPECT_EQ(bitsOf(audioPath.frames()), bitsOf(frames)) << "the reference decodes all";
  EXPECT_EQ(bitsOf(sink.frames(0)), bitsOf(audioPath.frames()));
  EXPECT_FALSE(sink.wentBackwards());
  // One clock: the frames come at the times the audio path gives them,
  // within the IQ path's filters' delay.
  ASSERT_EQ(sink.frames(0).size(), audioPath.frames().size());
  for (std::size_t i = 0; i < sink.frames(0).size(); ++i)
    EXPECT_NEAR(sink.frames(0)[i].seconds, audioPath.frames()[i].seconds, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Rates, FromIq,
                         ::testing::Values(RateCase{240e3, 60e3}, RateCase{1.024e6, -310e3},
                                           RateCase{2.4e6, 1.0e6}, RateCase{3.2e6, -1.3e6}),
                         [](const auto& p) { return std::to_string(static_cast<int>(p.param.rate)); });

// A site of three repeaters, each keyed twice in its own pattern, the
// carriers of different strength: each channel gives its own frames and
// only those, however the receiver mangles the band.
struct BandCase {
  std::string name;
  std::complex<float> dc;
  double iqGainDb, iqPhaseDeg;
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class SiteBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(SiteBand, EachChannelItsOwnFrames) {
  const BandCase c = GetParam();
  FmBand band;
  band.rate = 600e3;
  band.centreHz = 851.5e6;
  band.noiseDb = -60;
  band.dc = c.dc;
  band.iqGainDb = c.iqGainDb;
  band.iqPhaseDeg = c.iqPhaseDeg;
  // The second sits half a channel from the centre, beside the receiver's
  // DC spike; the third at the mirror of the first, 30 dB weaker, where an
  // unbalanced receiver's image of the first lands.
  const std::vector<double> rf = {851.5e6 + 237.5e3, 851.5e6 + 12.5e3, 851.5e6 - 237.5e3};
  const std::vector<double> level = {-15, -30, -45};
  std::vector<FmCarrier> carriers;
  std::vector<std::vector<EncodedFrame>> sent;
  double seconds = 0;
  for (unsigned i = 0; i < rf.size(); ++i) {
    const auto a = repeaterFrames(i + 1, 6 + 2 * i, 0), b = repeaterFrames(i + 1, 8, 100);
    const Transmission ta = transmission(a, 0.2 + 0.4 * i), tb = transmission(b, 3.5 - 0.3 * i);
    seconds = std::max(seconds, tb.keyed.second + 0.6);
    auto all = a;
    all.insert(all.end(), b.begin(), b.end());
    sent.push_back(all);
    carriers.push_back({rf[i], level[i], {}, {ta.keyed, tb.keyed}});
    std::vector<KeyedStretch> st = ta.stretches;
    st.insert(st.end(), tb.stretches.begin(), tb.stretches.end());
    carriers.back().audio = fmAudio(st, 8.0, kDataAmplitude);
  }
  DecodingSink sink(rf.size());
  SiteDemodulator demod(demodSettings(band, rf), sink);
  demodulate(demod, band, carriers, seconds);
  sink.close();
  for (std::size_t i = 0; i < rf.size(); ++i) EXPECT_EQ(bitsOf(sink.frames(i)), bitsOf(sent[i])) << "channel " << i;
}

INSTANTIATE_TEST_SUITE_P(Receiver, SiteBand,
                         ::testing::Values(BandCase{"true", {0, 0}, 0, 0},
                                           // A spike 10 dB above the strongest carrier.
                                           BandCase{"dcSpike", {0.4f, -0.3f}, 0, 0},
                                           // Image 24 dB down: 6 dB above the weak channel.
                                           BandCase{"iqImbalance", {0, 0}, 1.0, 5.0},
                                           BandCase{"both", {0.3f, 0.2f}, -1.0, -4.0}),
                         [](const auto& p) { return p.param.name; });

// A dongle 60 ppm off (51 kHz at 851 MHz: two channels and more) drifting
// by a ppm over the run: the carriers are found where they are, the
// estimate follows the drift, and the frames decode once it is found. The
// first carrier alone could be either of two channels: the estimate waits
// for the second.
TEST(SiteError, SixtyPpmWithDriftFoundAndFollowed) {
  FmBand band;
  band.rate = 600e3;
  band.centreHz = 851.5e6;
  band.noiseDb = -55;
  band.ppm = 60;
  const double seconds = 13;
  band.ppmPerSecond = 1.0 / seconds;
  // No two pairs the same distance apart, so two carriers fix the error.
  const std::vector<double> rf = {851.3125e6, 851.4250e6, 851.6125e6, 851.6875e6};
  std::vector<FmCarrier> carriers;
  std::vector<std::vector<EncodedFrame>> late;
  for (unsigned i = 0; i < rf.size(); ++i) {
    // Each repeater keyed twice; the first only for some of them.
    std::vector<Transmission> t;
    std::vector<EncodedFrame> second;
    if (i % 2 == 0) t.push_back(transmission(repeaterFrames(i + 1, 12), 0.3 + 0.75 * i));
    second = repeaterFrames(i + 1, 20, 50);
    t.push_back(transmission(second, 4.5 + 0.4 * i));
    late.push_back(second);
    carriers.push_back(carrier(rf[i], -25 - 3.0 * i, t, seconds));
  }
  SiteDemodSettings s = demodSettings(band, rf);
  s.fixedError = false;
  s.ppm = 0;
  DecodingSink sink(rf.size());
  SiteDemodulator demod(s, sink);
  double ppm = 0;
  EXPECT_FALSE(demod.frequencyError(ppm)) << "nothing heard yet";
  std::vector<std::pair<double, double>> estimates;  // truth, estimate, each second
  std::uint64_t next = 0;
  renderFmBand(band, carriers, seconds, [&](const std::complex<float>* x, std::size_t n) {
    demod.process(x, n);
    if (demod.samplesSoFar() >= next) {
      const double t = static_cast<double>(demod.samplesSoFar()) / band.rate;
      double e = NAN;
      if (!demod.frequencyError(e)) e = NAN;
      estimates.emplace_back(band.ppm + band.ppmPerSecond * t, e);
      next += static_cast<std::uint64_t>(band.rate);
    }
  });
  demod.finish();
  sink.close();
  ASSERT_TRUE(demod.frequencyError(ppm));
  ASSERT_GE(estimates.size(), 11u);
  EXPECT_TRUE(std::isnan(estimates[1].second)) << "one carrier, two channels it could be: " << estimates[1].second;
  // Found with the second carrier, then within a quarter of a ppm while
  // carriers are heard (and through the quiet between, when it holds).
  for (std::size_t k = 2; k < 11; ++k)
    EXPECT_NEAR(estimates[k].second, estimates[k].first, 0.25) << "at " << k << " s";
  for (std::size_t i = 0; i < rf.size(); ++i) {
    const auto got = bitsOf(sink.frames(i));
    for (std::uint64_t b : bitsOf(late[i])) EXPECT_EQ(got.count(b), 1u) << "channel " << i;
  }
}

// 20 ppm at 851 MHz moves every carrier 17 kHz: before the error is found,
// a channel tuned where it should be has its neighbour 8 kHz off its centre.
// A lone carrier cannot fix the error, so nothing is decoded from it on the
// channel below; once two are keyed, each channel decodes its own.
TEST(SiteError, NeighbourNotTakenForTheChannelBeforeTheErrorIsFound) {
  FmBand band;
  band.rate = 240e3;
  band.centreHz = 851.075e6;
  band.noiseDb = -55;
  band.ppm = 20;
  const std::vector<double> rf = {851.0125e6, 851.0375e6};
  const auto early = repeaterFrames(2, 8), late = repeaterFrames(2, 12, 50), own = repeaterFrames(1, 16);
  // The two keyed together well before their frames, so the error is found first.
  const Transmission alone = transmission(early, 0.3);
  Transmission both = transmission(late, 2.8), first = transmission(own, 2.8);
  both.keyed.first = first.keyed.first = 2.0;
  const double seconds = std::max(both.keyed.second, first.keyed.second) + 0.5;
  const std::vector<FmCarrier> carriers = {carrier(rf[0], -25, {first}, seconds),
                                           carrier(rf[1], -25, {alone, both}, seconds)};
  SiteDemodSettings s = demodSettings(band, rf);
  s.fixedError = false;
  DecodingSink sink(rf.size());
  SiteDemodulator demod(s, sink);
  demodulate(demod, band, carriers, seconds);
  sink.close();
  double ppm = 0;
  ASSERT_TRUE(demod.frequencyError(ppm));
  EXPECT_NEAR(ppm, 20, 0.5);
  EXPECT_EQ(bitsOf(sink.frames(0)), bitsOf(own));
  const auto got = bitsOf(sink.frames(1));
  for (std::uint64_t b : bitsOf(late)) EXPECT_EQ(got.count(b), 1u);
  for (std::uint64_t b : bitsOf(early)) EXPECT_EQ(got.count(b), 0u) << "decoded before the error was known";
}

// A fixed error is used as it is: nothing is estimated, and the channels
// sit where that error puts them.
TEST(SiteError, FixedErrorUsedAsGiven) {
  FmBand band;
  band.rate = 240e3;
  band.centreHz = 851.0e6;
  band.noiseDb = -55;
  band.ppm = 40;
  const auto frames = repeaterFrames(2, 10);
  const Transmission t = transmission(frames, 0.3);
  const double seconds = t.keyed.second + 0.5;
  const FmCarrier car = carrier(851.05e6, -20, {t}, seconds);
  SiteDemodSettings s = demodSettings(band, {car.rfHz});
  s.ppm = 40;
  DecodingSink sink(1);
  SiteDemodulator demod(s, sink);
  double ppm = 0;
  ASSERT_TRUE(demod.frequencyError(ppm));
  EXPECT_EQ(ppm, 40);
  demodulate(demod, band, {car}, seconds);
  sink.close();
  ASSERT_TRUE(demod.frequencyError(ppm));
  EXPECT_EQ(ppm, 40);
  EXPECT_EQ(bitsOf(sink.frames(0)), bitsOf(frames));
}

// A channel the capture does not reach is refused, saying which and why;
// the others decode as ever.
TEST(SitePlan, ChannelOutsideTheBandRefused) {
  FmBand band;
  band.rate = 240e3;
  band.centreHz = 851.0e6;
  band.noiseDb = -55;
  const auto frames = repeaterFrames(1, 8);
  const Transmission t = transmission(frames, 0.3);
  const double seconds = t.keyed.second + 0.5;
  const FmCarrier car = carrier(851.0375e6, -20, {t}, seconds);
  DecodingSink sink(3);
  SiteDemodulator demod(demodSettings(band, {852.0e6, car.rfHz, 850.89e6}), sink);
  EXPECT_EQ(demod.refusal(0), "852.0000 MHz is outside the captured band (850.8800 to 851.1200 MHz)");
  EXPECT_EQ(demod.refusal(1), "");
  EXPECT_NE(demod.refusal(2).find("850.8900 MHz is outside"), std::string::npos) << "its guard is outside";
  demodulate(demod, band, {car}, seconds);
  sink.close();
  EXPECT_EQ(bitsOf(sink.frames(1)), bitsOf(frames));
  EXPECT_TRUE(sink.frames(0).empty());
}

// A channel's voice: a talker's 1 kHz over the data, heard at the voice
// rate with the data below 300 Hz gone.
class VoiceCapture : public DecodingSink {
 public:
  VoiceCapture() : DecodingSink(2) {}
  void voice(std::size_t channel, const float* x, std::size_t n, std::uint64_t) override {
    if (channel == 1) samples.insert(samples.end(), x, x + n);
    else ++others;
  }
  std::vector<float> samples;
  int others = 0;
};

// Power of `f` in `x` at `rate` (Goertzel), as an amplitude.
double toneAmplitude(const std::vector<float>& x, std::size_t from, std::size_t to, double f, double rate) {
  const double w = 2 * std::numbers::pi * f / rate;
  double s1 = 0, s2 = 0;
  for (std::size_t k = from; k < to; ++k) {
    const double s0 = x[k] + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double p = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
  return 2 * std::sqrt(p) / static_cast<double>(to - from);
}

TEST(SiteVoice, TalkerHeardDataGone) {
  FmBand band;
  band.rate = 1.2e6;
  band.centreHz = 851.5e6;
  band.noiseDb = -60;
  const Transmission t = transmission(repeaterFrames(2, 12), 0.0);
  const double seconds = 3.0;
  FmCarrier talker = carrier(851.6e6, -25, {t}, seconds);
  for (std::size_t k = 0; k < talker.audio.size(); ++k)
    talker.audio[k] += 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(k) / kFmAudioRate));
  FmCarrier other = carrier(851.3e6, -25, {t}, seconds);
  VoiceCapture sink;
  SiteDemodulator demod(demodSettings(band, {other.rfHz, talker.rfHz}), sink);
  demod.setVoiceChannels(0b10);
  demodulate(demod, band, {other, talker}, seconds);
  EXPECT_EQ(sink.others, 0);
  EXPECT_NEAR(static_cast<double>(sink.samples.size()), seconds * SiteDemodulator::kVoiceRate, 200);
  // While keyed, the filters settled.
  const auto from = static_cast<std::size_t>(0.5 * SiteDemodulator::kVoiceRate);
  const auto to = static_cast<std::size_t>((t.keyed.second - 0.1) * SiteDemodulator::kVoiceRate);
  ASSERT_LT(to, sink.samples.size());
  const double tone = toneAmplitude(sink.samples, from, to, 1000, SiteDemodulator::kVoiceRate);
  EXPECT_NEAR(20 * std::log10(tone / 0.3), 0.0, 0.5) << "1 kHz at its level";
  // The data's strongest line (half its bit rate), 0.2 before the path
  // as the tone's 0.3 is: more than 25 dB down after it.
  const double data = toneAmplitude(sink.samples, from, to, kControlBitRate / 2, SiteDemodulator::kVoiceRate);
  EXPECT_LT(20 * std::log10(data / tone), -25.0);
}

// The next channel up keyed at the same level, a talker of its own on each:
// its voice is not in this channel's, with the error given or found.
TEST(SiteVoice, NeighbourKeyedNotHeard) {
  struct Case {
    double ppm;
    bool fixed, neighbourKeyed;
  };
  double alone = 0;
  for (const Case c : {Case{0, true, false}, Case{0, true, true}, Case{20, false, true}}) {
    SCOPED_TRACE(testing::Message() << c.ppm << " ppm, neighbour keyed " << c.neighbourKeyed);
    FmBand band;
    band.rate = 480e3;
    band.centreHz = 851.075e6;
    band.noiseDb = -60;
    band.ppm = c.ppm;
    const double seconds = 4.0;
    auto withTone = [&](FmCarrier f, double hz) {
      for (std::size_t k = 0; k < f.audio.size(); ++k)
        f.audio[k] += 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(k) / kFmAudioRate));
      return f;
    };
    const FmCarrier talker = withTone(carrier(851.0375e6, -25, {transmission(repeaterFrames(2, 20), 0.0)}, seconds), 1650);
    const FmCarrier neighbour = withTone(carrier(851.0625e6, -25, {transmission(repeaterFrames(3, 20), 0.0)}, seconds), 600);
    VoiceCapture sink;
    SiteDemodSettings s = demodSettings(band, {neighbour.rfHz, talker.rfHz});
    s.fixedError = c.fixed;
    s.ppm = 0;
    SiteDemodulator demod(s, sink);
    demod.setVoiceChannels(0b10);
    std::vector<FmCarrier> on = {talker};
    if (c.neighbourKeyed) on.push_back(neighbour);
    demodulate(demod, band, on, seconds);
    const auto from = static_cast<std::size_t>(1.0 * SiteDemodulator::kVoiceRate);
    const auto to = static_cast<std::size_t>(3.0 * SiteDemodulator::kVoiceRate);
    ASSERT_LT(to, sink.samples.size());
    const double own = toneAmplitude(sink.samples, from, to, 1650, SiteDemodulator::kVoiceRate);
    const double theirs = toneAmplitude(sink.samples, from, to, 600, SiteDemodulator::kVoiceRate);
    EXPECT_GT(20 * std::log10(own / 0.3), -6.0);
    if (!c.neighbourKeyed) alone = theirs;
    // Measured about 69 dB down, as with the neighbour off.
    EXPECT_LT(20 * std::log10(theirs / own), -50.0);
    if (c.neighbourKeyed) {
      EXPECT_LT(theirs, 3 * alone);
    }
  }
}

// Before the error is found, a channel with no carrier gives its hiss all
// along: a stretch of a still line would read as a quieting carrier to a
// squelch, which opens on it and lets the hiss after it through.
TEST(SiteVoice, NoCarrierIsHissThroughoutWhileTheErrorIsUnknown) {
  FmBand band;
  band.rate = 240e3;
  band.centreHz = 851.05e6;
  band.noiseDb = -60;
  const double seconds = 8.0;
  // Keyed beside it, so the band's spectrum and floor are there.
  const FmCarrier neighbour = carrier(851.0375e6, -25, {transmission(repeaterFrames(2, 60), 0.0)}, seconds);
  VoiceCapture sink;
  SiteDemodSettings s = demodSettings(band, {neighbour.rfHz, 851.0625e6});
  s.fixedError = false;
  s.ppm = 0;
  SiteDemodulator demod(s, sink);
  demod.setVoiceChannels(0b10);
  demodulate(demod, band, {neighbour}, seconds);
  double ppm = 0;
  ASSERT_FALSE(demod.frequencyError(ppm)) << "the case asked for";
  const auto block = static_cast<std::size_t>(0.010 * SiteDemodulator::kVoiceRate);
  std::vector<double> power;
  for (std::size_t at = static_cast<std::size_t>(0.3 * SiteDemodulator::kVoiceRate); at + block <= sink.samples.size();
       at += block) {
    double p = 0;
    for (std::size_t k = at; k < at + block; ++k) p += static_cast<double>(sink.samples[k]) * sink.samples[k];
    power.push_back(p / static_cast<double>(block));
  }
  ASSERT_GT(power.size(), 500u);
  std::vector<double> sorted = power;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  ASSERT_GT(median, 1e-4);
  EXPECT_GT(sorted.front(), median / 10) << "a block of " << sorted.front() << " against " << median;
}

TEST(SitePlan, ChannelOnTheCentreIsNoted) {
  DecodingSink sink(2);
  SiteDemodSettings s;
  s.inputRate = 1e6;
  s.centreHz = 851e6;
  s.channelHz = {851.005e6, 851.2e6};
  SiteDemodulator demod(s, sink);
  EXPECT_NE(demod.note(0).find("851.0050 MHz lies at the band's centre"), std::string::npos);
  EXPECT_EQ(demod.note(1), "");
  EXPECT_EQ(demod.refusal(0), "");
}

}  // namespace
}  // namespace ltr::test
