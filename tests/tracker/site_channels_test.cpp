// Every channel of a site at once, as an SDR site input gives them: a
// decoder per carrier into the one site model, each carrier's channel
// number learned from what its own bursts say, and its frequency taken by
// the channel and kept in the site's file.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "decode/decoder_lanes.h"
#include "tests/support/fake_site_input.h"
#include "tests/tracker/site_fixture.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/edge_synth.h"
#include "tracker/carrier_numbers.h"

namespace ltr::testing {
namespace {

class SiteChannels : public SiteFixture {};

// A repeater's own transmission: a call's bursts, then its unkey.
FakeChannel repeater(double hz, unsigned number, unsigned group, std::uint64_t startCounts) {
  std::vector<EncodedFrame> frames(10, encodeRegular({1, number, number, group, number}));
  frames.push_back(encodeRegular({1, number, number, 255, number}));
  frames.push_back(encodeRegular({1, number, number, 255, number}));
  EdgeTiming timing;
  timing.leadInCounts = startCounts;
  FakeChannel c{hz, {}};
  for (const Edge& e : edgesForBits(backToBack(frames), timing)) c.edges.push_back({e.at, e.level});
  return c;
}

TEST_F(SiteChannels, EveryCarrierDecodedAtOnceLearnsItsNumberAndFrequency) {
  writeFile("0001Sys.txt", "Hilltop\n");  // the user knows the site, not its channels
  // Three repeaters keyed at once, each with a call of its own.
  FakeSiteInput site({repeater(851.0375e6, 2, 10, 300000), repeater(851.0625e6, 3, 11, 420000),
                      repeater(851.1125e6, 5, 12, 390000)},
                     24000);
  Decoder second{kTrackerProfile}, third{kTrackerProfile};
  DecoderLanes lanes;
  Decoder* decoders[] = {&decoder, &second, &third};
  for (std::size_t i = 0; i < 3; ++i) {
    decoders[i]->setRfHz(site.channelHz(i));
    lanes.add(site.ring(i), *decoders[i]);
  }
  tracker = std::make_unique<SiteTracker>(settings, &scanner, decoder);
  tracker->addDecoder(second);
  tracker->addDecoder(third);
  std::vector<std::pair<double, int>> numbered;
  tracker->onCarrierNumbered([&](double hz, int lcn) { numbered.emplace_back(hz, lcn); });
  tracker->start();

  std::uint64_t at = 0;
  int callsSeen = 0;
  while (site.peekNext(at)) {
    site.deliverNext();
    lanes.drain();
    lanes.settle(at);
    int active = 0;
    for (int i = 0; i < sys().channelCount; ++i) active += sys().channels[i].state == kChannelActive ? 1 : 0;
    callsSeen = std::max(callsSeen, active);
  }
  ASSERT_EQ(sys().systemId, 1);
  EXPECT_EQ(callsSeen, 3);  // the three calls at the same time
  EXPECT_EQ(tracker->carriers().numberOf(851.0375e6), 2);
  EXPECT_EQ(tracker->carriers().numberOf(851.0625e6), 3);
  EXPECT_EQ(tracker->carriers().numberOf(851.1125e6), 5);
  EXPECT_EQ(numbered.size(), 3u);
  std::map<int, std::string> frequencies;
  for (int i = 0; i < sys().channelCount; ++i)
    frequencies[sys().channels[i].lcn] = std::string(sys().channels[i].tuning.frequencyText + 3, 8);
  EXPECT_EQ(frequencies, (std::map<int, std::string>{{2, "851.0375"}, {3, "851.0625"}, {5, "851.1125"}}));
  // Tunable now, and written with the user's title kept.
  ASSERT_TRUE(sys().saveAll());
  const std::string file = readFile("0001Sys.txt");
  EXPECT_EQ(file.rfind("Hilltop\n", 0), 0u);
  EXPECT_NE(file.find("851.0375,2,"), std::string::npos) << file;
  EXPECT_NE(file.find("851.0625,3,"), std::string::npos) << file;
  EXPECT_NE(file.find("851.1125,5,"), std::string::npos) << file;
}

TEST_F(SiteChannels, TheUsersFrequencyStandsAndAChannelWithoutOneTakesTheCarriers) {
  writeFile("0001Sys.txt", "Hilltop\n   851.0125,1\n");
  startTracker();
  regular(1, 1, 1, 255, 1, 5);  // confirms the site
  ASSERT_EQ(sys().systemId, 1);
  EXPECT_FALSE(sys().learnChannelFrequency(1, 852.5e6));
  EXPECT_EQ(std::string(sys().channels[0].tuning.frequencyText + 3, 8), "851.0125");
  // A number still being learned takes its frequency at its third sighting.
  EXPECT_FALSE(sys().learnChannelFrequency(4, 851.0875e6));
  EXPECT_FALSE(sys().learnChannelFrequency(4, 851.0875e6));
  EXPECT_TRUE(sys().learnChannelFrequency(4, 851.0875e6));
  const frequencyAssignment* c = sys().channelTable().findLcn(4);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(c->tuning.tuneCommand), "F851.0875");
  // Never heard with a call, yet kept: the air said where it is.
  ASSERT_TRUE(sys().saveAll());
  EXPECT_NE(readFile("0001Sys.txt").find("   851.0875,4,"), std::string::npos);
}

CheckedBurst onCarrier(const EncodedFrame& f, double hz, Decoder& d) {
  CheckedBurst c = d.checkFrame(f.frameWord(), frameLengthOf(f.format));
  c.rfHz = hz;
  return c;
}

// What each protocol's bursts say of the carrier they come on, and how
// many must agree.
TEST_F(SiteChannels, EachProtocolsBurstsNameTheirCarrier) {
  struct Case {
    const char* what;
    EncodedFrame frame;
    int number;  // -1: names none
    int points;
  };
  const Case cases[] = {
      {"regular idle", encodeRegular({1, 4, 4, 255, 4}), 4, CarrierNumbers::kOwnBurstPoints},
      {"regular group unkey", encodeRegular({1, 4, 4, 255, 2}), 4, CarrierNumbers::kOwnBurstPoints},
      {"regular CW Id", encodeRegular({1, 4, 4, 253, 2}), 4, CarrierNumbers::kOwnBurstPoints},
      {"regular call: maybe one elsewhere", encodeRegular({1, 6, 4, 17, 2}), 6, 1},
      {"regular extended unkey", encodeRegular({1, 31, 4, 17, 2}), -1, 0},
      {"regular go-to 21", encodeRegular({1, 21, 4, 17, 2}), -1, 0},
      {"passport call", encodePassport({1, 401, 5, 0x2345, 0, 402}), 401, 1},
      {"passport unkey names the call's channel", encodePassport({1, 2047, 5, 0x2345, 1, 401}), 401,
       CarrierNumbers::kOwnBurstPoints},
      {"passport site message", encodePassport({1, 1792, 5, 0x0101, 1, 401}), -1, 0},
  };
  for (const Case& c : cases) {
    const CheckedBurst b = onCarrier(c.frame, 851e6, decoder);
    int points = 0;
    EXPECT_EQ(CarrierNumbers::ownNumber(b, points), c.number) << c.what;
    EXPECT_EQ(points, c.points) << c.what;
  }
  EncodedFrame bad = damaged(encodeRegular({1, 4, 4, 255, 4}), Damage::checkBit);
  int points = 0;
  EXPECT_EQ(CarrierNumbers::ownNumber(onCarrier(bad, 851e6, decoder), points), -1);
}

TEST_F(SiteChannels, ACarrierIsNumberedWhenItsBurstsAgree) {
  CarrierNumbers numbers;
  const double hz = 851.0625e6;
  // Repeater 3 tells its radios of a call on 6 now and then, between its own.
  EXPECT_EQ(numbers.note(onCarrier(encodeRegular({1, 6, 3, 17, 2}), hz, decoder)), -1);
  EXPECT_EQ(numbers.note(onCarrier(encodeRegular({1, 3, 3, 10, 2}), hz, decoder)), -1);
  EXPECT_EQ(numbers.note(onCarrier(encodeRegular({1, 3, 3, 10, 2}), hz, decoder)), -1);
  EXPECT_EQ(numbers.note(onCarrier(encodeRegular({1, 3, 3, 10, 2}), hz, decoder)), -1);
  EXPECT_EQ(numbers.note(onCarrier(encodeRegular({1, 3, 3, 255, 2}), hz, decoder)), 3);
  EXPECT_EQ(numbers.numberOf(hz), 3);
  // Taken once: later bursts change nothing; another carrier is its own.
  EXPECT_EQ(numbers.note(onCarrier(encodeRegular({1, 6, 6, 255, 6}), hz, decoder)), 3);
  EXPECT_EQ(numbers.numberOf(851.0875e6), -1);
  // A burst of one receiver (no carrier) counts for none.
  EXPECT_EQ(numbers.note(onCarrier(encodeRegular({1, 6, 6, 255, 6}), 0, decoder)), -1);
}

}  // namespace
}  // namespace ltr::testing
