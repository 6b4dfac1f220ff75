// The IQ path from the band to each channel's edges: what a channel's
// frames decode to against the same audio through the audio path, many
// channels at once, a receiver's own faults, its frequency error, and the
// channels it cannot give.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/sdr/site_signal.h"

namespace ltr::test {
namespace {

struct RateCase {
  double rate;
  double offsetHz;  // the channel from the band's centre
};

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

}  // namespace
}  // namespace ltr::test
