// The software slicer against signals whose transitions are known: every
// transmitted transition must come out as one edge of the right level at a
// constant delay, and nothing else may come out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tools/synth/synth.h"
#include "slicer/slicer.h"
#include "tools/quality/audio_chain.h"

namespace ltr {
namespace {

struct SeenEdge {
  bool level;
  double counts;
};

struct Collect : EdgeSink {
  std::vector<SeenEdge> edges;
  void edge(bool level, std::uint64_t counts) override {
    edges.push_back({level, static_cast<double>(counts)});
  }
};

// A control stream: 40-bit frames, each the 9-bit sync then 31 bits that
// are random with now and then a long run, as idle and data bursts have.
std::vector<std::uint8_t> testBits(std::size_t n, std::uint64_t seed) {
  static constexpr std::uint8_t kSync[9] = {1, 0, 1, 0, 1, 1, 0, 0, 0};
  SignalRandom r(seed);
  std::vector<std::uint8_t> bits;
  while (bits.size() < n) {
    bits.insert(bits.end(), kSync, kSync + 9);
    for (std::size_t i = 0; i < 31;) {
      if (r.uniform() < 0.1) {
        const std::uint8_t v = r.next() & 1;
        for (std::uint64_t k = 0; k < 8 + r.next() % 9 && i < 31; ++k, ++i) bits.push_back(v);
      } else {
        bits.push_back(r.next() & 1);
        ++i;
      }
    }
  }
  bits.resize(n);
  return bits;
}

struct Score {
  std::size_t transitions = 0;
  std::size_t matched = 0;
  std::size_t extra = 0;
};

// Transitions of the stretch, in timer counts, with the level the pin takes.
std::vector<SeenEdge> truthEdges(const KeyedStretch& s, double bitSeconds, bool inverted) {
  std::vector<SeenEdge> t;
  for (std::size_t k = 1; k < s.bits.size(); ++k)
    if (s.bits[k] != s.bits[k - 1]) {
      const bool high = (s.bits[k] == 0) != inverted;  // a 1 bit is sent low
      t.push_back({high, (s.startSeconds + static_cast<double>(k) * bitSeconds) * kTimerHz});
    }
  return t;
}

Score score(const std::vector<SeenEdge>& truth, const std::vector<SeenEdge>& got, double tolerance) {
  Score sc;
  sc.transitions = truth.size();
  if (got.empty() || truth.empty()) {
    sc.extra = got.size();
    return sc;
  }
  // The filters' delay, about a bit: the one that lines up the most edges.
  auto matches = [&](double delay) {
    std::size_t m = 0;
    for (const SeenEdge& e : got) {
      auto it = std::lower_bound(truth.begin(), truth.end(), e.counts - delay - tolerance,
                                 [](const SeenEdge& a, double x) { return a.counts < x; });
      m += it != truth.end() && std::abs(it->counts - (e.counts - delay)) <= tolerance &&
           it->level == e.level;
    }
    return m;
  };
  double delay = 0;
  std::size_t best = 0;
  for (double d = -2000; d <= 16000; d += 50)
    if (const std::size_t m = matches(d); m > best) {
      best = m;
      delay = d;
    }
  std::vector<bool> used(truth.size(), false);
  for (const SeenEdge& e : got) {
    const double c = e.counts - delay;
    auto it = std::lower_bound(truth.begin(), truth.end(), c - tolerance,
                               [](const SeenEdge& a, double x) { return a.counts < x; });
    const auto i = static_cast<std::size_t>(it - truth.begin());
    if (it != truth.end() && std::abs(it->counts - c) <= tolerance && !used[i] &&
        it->level == e.level) {
      used[i] = true;
      ++sc.matched;
    } else {
      ++sc.extra;
    }
  }
  return sc;
}

struct Case {
  std::string name;
  Impairments imp;
  double rate = 48000;
  double tolerance = 650;  // counts; one bit is 4005, a sample period 1335
  double minMatched = 0.99;
  std::size_t maxExtra = 0;
};

// Test listings show the row, not a byte dump of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SlicerSignals : public ::testing::TestWithParam<Case> {};

TEST_P(SlicerSignals, EveryTransitionOnceAtAConstantDelay) {
  const Case& c = GetParam();
  const double amplitude = 0.05;
  AudioSynth synth(c.rate, amplitude, c.imp);
  const KeyedStretch s{0.5, testBits(1200, 7)};
  const double seconds = 0.5 + 1200 * synth.bitSeconds() + 0.5;
  Collect out;
  SoftwareSlicer slicer(c.rate, out);
  synth.render({s}, seconds, [&](const float* x, std::size_t n) { slicer.process(x, n); });
  slicer.finish();
  // The first few bits settle the threshold.
  std::vector<SeenEdge> truth = truthEdges(s, synth.bitSeconds(), c.imp.inverted);
  const double settle = (0.5 + 12 * synth.bitSeconds()) * kTimerHz;
  std::erase_if(truth, [&](const SeenEdge& e) { return e.counts < settle; });
  std::erase_if(out.edges, [&](const SeenEdge& e) { return e.counts < settle + 2000; });
  // Past the stream the pin parks at its idle level: not a transition.
  const double after = truth.back().counts + 3 * 4005.0;
  std::erase_if(out.edges, [&](const SeenEdge& e) { return e.counts > after; });
  const Score sc = score(truth, out.edges, c.tolerance);
  EXPECT_GE(static_cast<double>(sc.matched), c.minMatched * static_cast<double>(sc.transitions))
      << sc.matched << " of " << sc.transitions;
  EXPECT_LE(sc.extra, c.maxExtra);
}

Impairments imp(auto&& f) {
  Impairments i;
  f(i);
  return i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SlicerSignals,
    ::testing::Values(
        Case{"clean", {}},
        Case{"clean8k", {}, 8000},
        Case{"clean44k1", {}, 44100},
        Case{"clean192k", {}, 192000},
        Case{"inverted", imp([](Impairments& i) { i.inverted = true; })},
        Case{"dcOffsetThreeTimesTheSignal", imp([](Impairments& i) { i.dcOffset = 3.0; })},
        Case{"dcOffsetNegative", imp([](Impairments& i) { i.dcOffset = -2.0; })},
        Case{"clockFast500ppm", imp([](Impairments& i) { i.clockPpm = 500; })},
        Case{"clockSlow500ppm", imp([](Impairments& i) { i.clockPpm = -500; })},
        Case{"site300bps", imp([](Impairments& i) { i.bitRate = 300; })},
        // The clock starts at the timer's rate and takes a few edges to
        // find the site's.
        Case{"site305bpsNarrowFilter", imp([](Impairments& i) { i.bitRate = 305; i.txFilterOrder = 4; i.txFilterHz = 180; }),
             48000, 800, 0.98, 8},
        Case{"site295bps8k", imp([](Impairments& i) { i.bitRate = 295; }), 8000},
        Case{"site305bpsNoise15dB", imp([](Impairments& i) { i.bitRate = 305; i.ebN0Db = 15; }), 48000, 800, 0.975, 10},
        Case{"jitter50us", imp([](Impairments& i) { i.jitterUs = 50; }), 48000, 800},
        // The tracker restarts after 30 bits without a flip: a few edges go,
        // and while the levels catch up the threshold passes through the
        // new low level, where a bit can go either way.
        Case{"levelStepDown12dB",
             imp([](Impairments& i) { i.gain = {{2.0, -12.0, 0.0}}; }), 48000, 650, 0.96, 2},
        Case{"levelStepUp10dB", imp([](Impairments& i) { i.gain = {{2.0, 10.0, 0.0}}; })},
        Case{"fadeTo20dBDownAndBack",
             imp([](Impairments& i) { i.gain = {{1.5, -20.0, 1.0}, {2.5, 0.0, 1.0}}; })},
        Case{"noise15dB", imp([](Impairments& i) { i.ebN0Db = 15; }), 48000, 800, 0.99, 6},
        Case{"voiceAtDataLevelNoiseFree",
             imp([](Impairments& i) { i.voiceDb = 0; }), 48000, 800, 0.99, 6},
        Case{"voiceAndNoise12dB",
             imp([](Impairments& i) { i.voiceDb = 0; i.ebN0Db = 12; }), 48000, 800, 0.96, 16}),
    [](const auto& p) { return p.param.name; });

// On audio with no control stream the carrier detector holds the pin
// nearly still, and nothing decodes.
struct QuietCase {
  std::string name;
  Impairments imp;
  double maxPassedShare;  // of the comparator's edges
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

class SlicerWithoutData : public ::testing::TestWithParam<QuietCase> {};

// Five minutes of each; the sanitizer build, ten times slower, listens for
// two, and the ten-hour soaks of the quality tool stand behind both.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kQuietSeconds = 120.0;
#else
constexpr double kQuietSeconds = 300.0;
#endif

TEST_P(SlicerWithoutData, PinHoldsStillAndNothingDecodes) {
  const QuietCase& c = GetParam();
  const double rate = 48000;
  AudioSynth synth(rate, 0.05, c.imp);
  AudioChain chain;
  SoftwareSlicer slicer(rate, chain);
  synth.render({}, kQuietSeconds, [&](const float* x, std::size_t n) { slicer.process(x, n); });
  slicer.finish();
  chain.close();
  EXPECT_LE(static_cast<double>(slicer.carrier().edgesPassed()),
            c.maxPassedShare * static_cast<double>(slicer.carrier().edgesIn()));
  EXPECT_TRUE(chain.frames().empty()) << chain.frames().size() << " frames from no data";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SlicerWithoutData,
    ::testing::Values(QuietCase{"silence", {}, 0.0},
                      QuietCase{"noise", imp([](Impairments& i) { i.ebN0Db = 0; }), 0.01},
                      QuietCase{"voice", imp([](Impairments& i) { i.voiceDb = 0; }), 0.01},
                      QuietCase{"loudVoiceAndNoise",
                                imp([](Impairments& i) { i.voiceDb = 10; i.ebN0Db = 5; }), 0.01}),
    [](const auto& p) { return p.param.name; });

TEST(SlicerCarrier, SwitchedOffPassesNoiseEdges) {
  SlicerTuning t;
  t.carrier.enabled = false;
  AudioSynth synth(48000, 0.05, imp([](Impairments& i) { i.ebN0Db = 0; }));
  Collect out;
  SoftwareSlicer slicer(48000, out, t);
  synth.render({}, 10.0, [&](const float* x, std::size_t n) { slicer.process(x, n); });
  EXPECT_GT(out.edges.size(), 500u);
}

TEST(SlicerCarrier, EdgesComeOutInTimeOrderAlternating) {
  AudioSynth synth(48000, 0.05, imp([](Impairments& i) { i.ebN0Db = 6; i.voiceDb = 0; }));
  Collect out;
  SoftwareSlicer slicer(48000, out);
  synth.render({{0.3, testBits(600, 3)}, {4.0, testBits(300, 4)}}, 6.0,
               [&](const float* x, std::size_t n) { slicer.process(x, n); });
  slicer.finish();
  ASSERT_GT(out.edges.size(), 100u);
  for (std::size_t i = 1; i < out.edges.size(); ++i) {
    EXPECT_GE(out.edges[i].counts, out.edges[i - 1].counts);
    EXPECT_NE(out.edges[i].level, out.edges[i - 1].level);
  }
}

// Fast pace reads audio in large blocks, a live pipe in small ones, and a
// pipe may deliver any number of samples: the edges must not depend on it.
TEST(SlicerBlocks, EdgesDoNotDependOnHowTheAudioIsCut) {
  AudioSynth synth(44100, 0.05, imp([](Impairments& i) { i.ebN0Db = 10; i.voiceDb = 0; }));
  std::vector<float> audio;
  synth.render({{0.3, testBits(500, 5)}}, 2.5,
               [&](const float* x, std::size_t n) { audio.insert(audio.end(), x, x + n); });
  auto slice = [&](std::size_t block) {
    Collect out;
    SoftwareSlicer slicer(44100, out);
    for (std::size_t i = 0; i < audio.size(); i += block)
      slicer.process(audio.data() + i, std::min(block, audio.size() - i));
    slicer.finish();
    return out.edges;
  };
  const auto whole = slice(audio.size());
  ASSERT_GT(whole.size(), 100u);
  for (std::size_t block : {1u, 6u, 7u, 480u, 32768u}) {
    SCOPED_TRACE(block);
    const auto cut = slice(block);
    ASSERT_EQ(cut.size(), whole.size());
    for (std::size_t i = 0; i < cut.size(); ++i) {
      EXPECT_EQ(cut[i].level, whole[i].level);
      EXPECT_EQ(cut[i].counts, whole[i].counts) << i;
    }
  }
}

}  // namespace
}  // namespace ltr
