// Audio of each protocol through the slicer and the burst monitor's decoding
// chain: under each impairment the audio must decode exactly the frames
// that ideal slicer edges of the same stream decode (Multi-Net's learning
// rejects some frames even then), and nothing that was not sent.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "tools/synth/synth.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/edge_synth.h"
#include "tools/encode/frame_encoder.h"
#include "tools/quality/audio_chain.h"

namespace ltr {
namespace {

std::vector<EncodedFrame> siteFrames(int protocol, int n) {
  std::vector<EncodedFrame> f;
  for (int i = 0; i < n; ++i) {
    const unsigned k = static_cast<unsigned>(i);
    if (protocol == 40)
      f.push_back(encodeRegular({1, 1 + k % 5, 1 + k % 5, k % 3 == 0 ? 255u : 10 + k, 1 + (k + 2) % 5}));
    else if (protocol == 67)
      f.push_back(encodeMultiNet({0, 100 + k, 3, 20 + k % 7, 101, 1234 + k, 0}, {0x13, 0x5a}));
    else
      f.push_back(encodePassport({2, 81 + k % 9, 17, 4000 + k, k % 2 ? 0u : 11u, 90}));
  }
  return f;
}

struct Case {
  std::string name;
  Impairments imp;
  double rate = 48000;
};

// Test listings show the row, not a byte dump of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ChainDecodes : public ::testing::TestWithParam<std::tuple<int, Case>> {};

TEST_P(ChainDecodes, EveryFrameAndNothingElse) {
  const auto& [protocol, c] = GetParam();
  const auto frames = siteFrames(protocol, 40);
  // Two transmissions, apart, as a site keys up twice.
  std::vector<EncodedFrame> first(frames.begin(), frames.begin() + 20);
  std::vector<EncodedFrame> second(frames.begin() + 20, frames.end());
  AudioSynth synth(c.rate, 0.05, c.imp);
  const BitStream a = backToBack(first, 24), b = backToBack(second, 24);
  const double secondAt = 1.0 + static_cast<double>(a.size()) * synth.bitSeconds() + 1.5;
  const double end = secondAt + static_cast<double>(b.size()) * synth.bitSeconds() + 1.0;
  AudioChain chain(c.imp.inverted);
  SlicerTuning tuning;
  tuning.carrier.idleHigh = c.imp.inverted;  // as TRACKSLICERMODE=INVERT sets it
  SoftwareSlicer slicer(c.rate, chain, tuning);
  synth.render({{1.0, a}, {secondAt, b}}, end, [&](const float* x, std::size_t n) { slicer.process(x, n); });
  slicer.finish();
  chain.close();

  // The same two transmissions as perfect edges.
  AudioChain ideal(false);
  for (const auto& [at, bits] : {std::pair{1.0, a}, std::pair{secondAt, b}}) {
    EdgeTiming timing;
    timing.leadInCounts = static_cast<std::uint64_t>(at * kTimerHz);
    for (const Edge& e : edgesForBits(bits, timing)) ideal.edge(e.level, e.at);
  }
  ideal.close();

  std::multiset<std::uint64_t> sent;
  for (const auto& f : frames) sent.insert(f.bits);
  std::size_t unsent = 0;
  std::multiset<std::uint64_t> got, want;
  for (const DecodedFrame& d : chain.frames()) {
    if (d.frameLength != protocol || !sent.count(d.bits)) ++unsent;
    got.insert(d.bits);
  }
  for (const DecodedFrame& d : ideal.frames()) want.insert(d.bits);
  EXPECT_GE(want.size(), frames.size() / 2) << "the reference itself decodes";
  EXPECT_EQ(got, want) << chain.frames().size() << " decoded, ideal edges give " << want.size();
  EXPECT_EQ(unsent, 0u);
}

Impairments imp(auto&& f) {
  Impairments i;
  f(i);
  return i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChainDecodes,
    ::testing::Combine(
        ::testing::Values(40, 67, 68),
        ::testing::Values(
            Case{"clean", {}},
            Case{"comfortable16dB", imp([](Impairments& i) { i.ebN0Db = 16; })},
            Case{"voiceAtDataLevel16dB", imp([](Impairments& i) { i.ebN0Db = 16; i.voiceDb = 0; })},
            Case{"dcOffset", imp([](Impairments& i) { i.ebN0Db = 18; i.dcOffset = 2.5; })},
            Case{"clock500ppmFast", imp([](Impairments& i) { i.ebN0Db = 18; i.clockPpm = 500; })},
            Case{"clock500ppmSlow", imp([](Impairments& i) { i.ebN0Db = 18; i.clockPpm = -500; })},
            Case{"inverted", imp([](Impairments& i) { i.ebN0Db = 18; i.inverted = true; })},
            Case{"fade", imp([](Impairments& i) {
                   i.ebN0Db = 30;
                   i.gain = {{2.0, -15.0, 1.5}, {4.0, 0.0, 1.5}};
                 })},
            Case{"rate8k", imp([](Impairments& i) { i.ebN0Db = 18; }), 8000},
            Case{"rate44k1", imp([](Impairments& i) { i.ebN0Db = 18; }), 44100})),
    [](const auto& p) {
      return std::to_string(std::get<0>(p.param)) + "_" + std::get<1>(p.param).name;
    });

// Inverted audio without TRACKSLICERMODE=INVERT decodes nothing: the
// framer only finds syncs in one polarity.
TEST(ChainPolarity, InvertedAudioNeedsInvertMode) {
  Impairments i;
  i.inverted = true;
  AudioSynth synth(48000, 0.05, i);
  const BitStream a = backToBack(siteFrames(40, 20), 24);
  AudioChain chain(false);
  SoftwareSlicer slicer(48000, chain);
  synth.render({{0.5, a}}, 0.5 + static_cast<double>(a.size()) * synth.bitSeconds() + 1,
               [&](const float* x, std::size_t n) { slicer.process(x, n); });
  slicer.finish();
  chain.close();
  EXPECT_TRUE(chain.frames().empty());
}

// A busy Regular LTR site, transmissions of 10 frames a second apart, each
// ending in a sync and its dotting tail before the carrier drops. Its own
// frames move the Multi-Net learning by chance; once it matched the tail's
// word, every later end came out as a Multi-Net burst never sent (dozens
// in the first of these streams). Bound: measured 0, with room for one
// chance pass of a frame's checks by noise.
struct FalseCase {
  std::string name;
  double ebN0Db;
  double rate;
};
void PrintTo(const FalseCase& c, std::ostream* os) { *os << c.name; }

class ChainFalseFrames : public ::testing::TestWithParam<FalseCase> {};

TEST_P(ChainFalseFrames, TransmissionEndsAreNoFrames) {
  const FalseCase& c = GetParam();
  SignalRandom r(1);
  auto pick = [&](unsigned lo, unsigned hi) { return lo + static_cast<unsigned>(r.next() % (hi - lo + 1)); };
  std::vector<EncodedFrame> frames;
  for (int i = 0; i < 1000; ++i)
    frames.push_back(encodeRegular({pick(0, 1), pick(1, 20), pick(1, 20), pick(1, 252), pick(1, 20)}));
  Impairments imp;
  imp.ebN0Db = c.ebN0Db;
  imp.seed = 2001;
  AudioSynth synth(c.rate, 0.02, imp);
  std::vector<KeyedStretch> st;
  double at = 0.5;
  for (std::size_t i = 0; i < frames.size(); i += 10) {
    st.push_back({at, backToBack({frames.begin() + static_cast<long>(i), frames.begin() + static_cast<long>(i + 10)}, 24)});
    at += static_cast<double>(st.back().bits.size()) * synth.bitSeconds() + 1.0;
  }
  AudioChain chain;
  SoftwareSlicer slicer(c.rate, chain);
  synth.render(st, at, [&](const float* x, std::size_t n) { slicer.process(x, n); });
  slicer.finish();
  chain.close();
  std::multiset<std::uint64_t> sent;
  for (const auto& f : frames) sent.insert(f.bits);
  std::size_t decoded = 0, neverSent = 0;
  for (const DecodedFrame& d : chain.frames()) {
    if (d.frameLength == 40 && sent.count(d.bits)) ++decoded;
    else ++neverSent;
  }
  EXPECT_GE(decoded, 900u);
  EXPECT_LE(neverSent, 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, ChainFalseFrames,
                         ::testing::Values(FalseCase{"clean20dB", 20, 48000}, FalseCase{"rate8k20dB", 20, 8000}),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace ltr
