// The first frame of every transmission: transmissions keyed up out of loud
// receiver noise after each kind of lead-in, through the slicer and the
// burst monitor's decoding chain; and the sync finder on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "slicer/acquire.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/frame_encoder.h"
#include "tools/quality/audio_chain.h"
#include "tools/synth/keyup.h"
#include "tools/synth/synth.h"

namespace ltr {
namespace {

std::vector<EncodedFrame> frames(int length, int n, unsigned salt) {
  std::vector<EncodedFrame> f;
  for (int i = 0; i < n; ++i) {
    const unsigned k = static_cast<unsigned>(i) * 7 + salt;
    if (length == 40)
      f.push_back(encodeRegular({1, 1 + k % 19, 1 + k % 17, 1 + k % 250, 1 + k % 13}));
    else
      f.push_back(encodePassport({2, 1 + k % 1700, 17, 1 + k, 0, 1 + k % 1500}));
  }
  return f;
}

struct Row {
  std::string name;
  int length = 40;  // 40 Regular, 68 Passport
  std::string lead;
  double rate = 48000;
  bool inverted = false;
  bool keyStep = false;
  double ebN0 = INFINITY;
  double voice = -INFINITY;
  int transmissions = 12;
  double minFirst = 1.0;  // of first frames
  double minAll = 1.0;    // of all frames
  // Frames never sent. A noisy row may have one: a 7-bit checksum passes
  // one corrupted frame in 128, and at 12 dB a few of 160 are corrupted.
  int maxNeverSent = 0;
  // The site's transmitter.
  double bitRate = kControlBitRate;
  int txOrder = 2;
  double txCut = 300;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

struct Outcome {
  int firstSent = 0, firstDecoded = 0, sent = 0, decoded = 0, neverSent = 0;
};

// Transmissions of 4 frames, each keyed up out of noise 6 dB above the
// data's energy, with the row's lead, and a little dotting after them (a
// carrier cut off inside a frame leaves a partial frame that a check may
// pass by chance, which is not the slicer's doing).
Outcome run(const Row& row, bool acquire = true) {
  Lead lead;
  EXPECT_TRUE(parseLead(row.lead, lead)) << row.lead;
  Impairments imp;
  imp.bitRate = row.bitRate;
  imp.txFilterOrder = row.txOrder;
  imp.txFilterHz = row.txCut;
  imp.ebN0Db = row.ebN0;
  imp.voiceDb = row.voice;
  imp.inverted = row.inverted;
  imp.unkeyedEbN0Db = -6;
  AudioSynth synth(row.rate, 0.02, imp);
  const double T = synth.bitSeconds();
  const auto own = frames(row.length, 4 * row.transmissions, 1);
  const auto other = frames(row.length, 8, 5000);
  BitStream otherBits;
  for (const auto& f : other) appendFrame(otherBits, f);
  KeyedStretch prior{0, {}};
  prior.gainDb = -4;
  prior.dcOffset = 1.5;
  std::vector<KeyedStretch> st;
  std::multiset<std::uint64_t> first, rest, others;
  for (const auto& f : other) others.insert(f.bits);
  double at = 0.5 + (lead.kind == LeadKind::tail ? lead.seconds : 0);
  for (int i = 0; i < row.transmissions; ++i) {
    BitStream bits;
    for (int k = 0; k < 4; ++k) {
      const EncodedFrame& f = own[static_cast<std::size_t>(4 * i + k)];
      appendFrame(bits, f);
      (k == 0 ? first : rest).insert(f.bits);
    }
    appendDotting(bits, 24);
    const double begins = keyUp(st, at, lead, bits, T, otherBits, prior);
    if (row.keyStep) {
      st.back().dcOffset = i % 2 ? -2.0 : 2.0;
      st.back().gainDb = i % 2 ? -6.0 : 6.0;
    }
    at = begins + static_cast<double>(bits.size()) * T + 0.4 +
         (lead.kind == LeadKind::tail ? lead.seconds : 0);
  }
  AudioChain chain(row.inverted);
  SlicerTuning tuning;
  tuning.carrier.idleHigh = row.inverted;  // as TRACKSLICERMODE=INVERT sets it
  tuning.acquire.enabled = acquire;
  SoftwareSlicer slicer(row.rate, chain, tuning);
  synth.render(st, at, [&](const float* x, std::size_t n) { slicer.process(x, n); });
  slicer.finish();
  chain.close();
  Outcome o;
  o.firstSent = static_cast<int>(first.size());
  o.sent = o.firstSent + static_cast<int>(rest.size());
  for (const DecodedFrame& d : chain.frames()) {
    if (auto it = first.find(d.bits); it != first.end()) {
      first.erase(it);
      ++o.firstDecoded;
      ++o.decoded;
    } else if (auto r = rest.find(d.bits); r != rest.end()) {
      rest.erase(r);
      ++o.decoded;
    } else if (!others.count(d.bits)) {
      ++o.neverSent;
    }
  }
  return o;
}

class FirstFrame : public ::testing::TestWithParam<Row> {};

TEST_P(FirstFrame, DecodedAfterTheLead) {
  const Row& row = GetParam();
  const Outcome o = run(row);
  EXPECT_GE(o.firstDecoded, row.minFirst * o.firstSent) << o.firstDecoded << " of " << o.firstSent;
  EXPECT_GE(o.decoded, row.minAll * o.sent) << o.decoded << " of " << o.sent;
  EXPECT_LE(o.neverSent, row.maxNeverSent);
}

// Clean rows must take every first frame; noisy ones are measured figures
// (tools/quality acquire) less a margin.
INSTANTIATE_TEST_SUITE_P(
    Table, FirstFrame,
    ::testing::Values(Row{"straightFromNoise", 40, "none"},
                      Row{"carrierAtOneLevel", 40, "one:0.3"},
                      Row{"carrierAtZeroLevelLong", 40, "zero:2"},
                      Row{"carrierAtCentre", 40, "centre:0.5"},
                      Row{"endOfAnotherTransmission", 40, "tail:0.6"},
                      Row{"dotting", 40, "dotting"},
                      Row{"levelAndDcStepAtKeyUp", 40, "one:0.1", 48000, false, true},
                      Row{"invertedCarrierAtZero", 40, "zero:0.3", 48000, true},
                      Row{"passportAtCentre8k", 68, "centre:0.3", 8000},
                      Row{"passportInvertedStep", 68, "one:0.5", 48000, true, true},
                      Row{"passportTail8k", 68, "tail:0.8", 8000},
                      Row{"noisyWithVoice", 40, "one:0.2", 48000, false, false, 12, 0, 40, 0.9, 0.95, 1},
                      // Sites off the timer's 297.9 bit/s, some with a narrow
                      // transmit filter.
                      Row{"site300NarrowFilter", 40, "none", 48000, false, false, INFINITY, -INFINITY, 12, 1.0, 1.0,
                          0, 300, 4, 180},
                      Row{"site305", 40, "one:0.3", 48000, false, false, INFINITY, -INFINITY, 12, 1.0, 1.0, 0, 305},
                      Row{"passportSite295NarrowFilter8k", 68, "centre:0.3", 8000, false, false, INFINITY,
                          -INFINITY, 12, 1.0, 0.9, 0, 295, 4, 180},
                      Row{"noisyWithVoiceSite305NarrowFilter", 40, "one:0.2", 48000, false, false, 12, 0, 40, 0.925,
                          0.95, 1, 305, 4, 180},
                      // 400 first frames at 12 dB, enough to tell 98 % from
                      // 95 %; 1600 frames may hold two that pass a check by
                      // chance.
                      Row{"noisySite305NarrowFilter", 40, "none", 48000, false, false, 12, -INFINITY, 400, 0.97,
                          0.98, 2, 305, 4, 180},
                      Row{"noisySite295NarrowFilterAfterZero", 40, "zero:0.05", 48000, false, false, 12, -INFINITY,
                          400, 0.98, 0.99, 2, 295, 4, 180},
                      Row{"passportNoisySite305NarrowFilter8k", 68, "centre:0.05", 8000, false, false, 12, -INFINITY,
                          400, 0.96, 0.95, 2, 305, 4, 180}),
    [](const auto& p) { return p.param.name; });

// The fixture is hard enough: the slicer without acquisition loses most
// first frames after unmodulated carrier at a data level.
TEST(FirstFrameFixture, WithoutAcquisitionTheFirstFrameIsLost) {
  const Outcome o = run(Row{"", 40, "one:0.3"}, false);
  EXPECT_LT(o.firstDecoded, o.firstSent / 2) << o.firstDecoded << " of " << o.firstSent;
}

// Syncs 40 bits apart in clean audio: each found once, where its bits
// are, with the stream's levels and polarity.
struct SyncCase {
  double rate;
  bool inverted;
  double dc;  // in units of the amplitude
};

void PrintTo(const SyncCase& c, std::ostream* os) {
  *os << c.rate << " Hz" << (c.inverted ? " inverted" : "") << " dc " << c.dc;
}

class SyncFinder : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SyncFinder, TimingLevelsAndPolarityFromEachSync) {
  const SyncCase c = GetParam();
  Impairments imp;
  imp.inverted = c.inverted;
  imp.dcOffset = c.dc;
  const double amplitude = 0.05;
  AudioSynth synth(c.rate, amplitude, imp);
  // Frames with a long run in them, so the swing reaches both levels.
  BitStream bits;
  appendDotting(bits, 24);
  for (const auto& f : frames(40, 6, 3)) appendFrame(bits, f);
  appendSync(bits);
  appendDotting(bits, 30);
  const DataFilterTuning ft;
  SyncAcquirer finder(c.rate, ft);
  DataFilter filter(c.rate, ft);
  std::vector<float> filtered;
  synth.render({{0.3, bits}}, 0.6 + static_cast<double>(bits.size()) * synth.bitSeconds(),
               [&](const float* x, std::size_t n) {
                 std::vector<float> out(n / static_cast<std::size_t>(filter.decimation()) + 1);
                 out.resize(filter.process(x, n, out.data()));
                 filtered.insert(filtered.end(), out.begin(), out.end());
               });
  std::vector<SyncFix> fixes;
  for (std::size_t i = 0; i < filtered.size(); ++i)
    if (finder.push(i, filtered[i]) && std::fabs(finder.fix().correlation) > 0.99)
      fixes.push_back(finder.fix());
  // The seven syncs, and any pattern in the frames that matches one, all on
  // the bits' own grid.
  ASSERT_GE(fixes.size(), 7u);
  const double bit = finder.samplesPerBit();
  int syncs = 0;
  for (const SyncFix& f : fixes) {
    const double apart = (f.firstCentre - fixes[0].firstCentre) / bit;
    EXPECT_NEAR(apart, std::round(apart), 0.05);
    if (std::fabs(apart - 40 * std::round(apart / 40)) < 0.05) ++syncs;
  }
  EXPECT_EQ(syncs, 7);
  for (const SyncFix& f : fixes) {
    EXPECT_NEAR(f.threshold, c.dc * amplitude, 0.05 * amplitude);
    EXPECT_NEAR(f.swing, 2 * amplitude, 0.3 * amplitude);
    EXPECT_EQ(f.inverted, c.inverted);  // a 1 bit is sent low unless inverted
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SyncFinder,
                         ::testing::Values(SyncCase{48000, false, 0}, SyncCase{48000, true, 0},
                                           SyncCase{8000, false, 3}, SyncCase{44100, true, -2}));

}  // namespace
}  // namespace ltr
