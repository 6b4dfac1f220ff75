// Samples that are not numbers, or absurdly large, must cost the frame they
// fall in at most: the slicer's filters and levels may never keep them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "slicer/slicer.h"
#include "tools/encode/bit_stream.h"
#include "tools/quality/audio_chain.h"
#include "tools/synth/synth.h"

namespace ltr {
namespace {

// A busy Regular LTR site: good frames back to back.
BitStream frames(unsigned count) {
  std::vector<EncodedFrame> f;
  for (unsigned k = 0; k < count; ++k) f.push_back(encodeRegular({1, 1 + k % 5, 1 + k % 5, 10 + k, 2}));
  return backToBack(f, 24);
}

struct FaultCase {
  std::string name;
  float value;
  std::size_t run;         // samples in a row
  std::uint64_t nonFinite;  // how many the slicer must count
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

struct Slice {
  std::uint64_t nonFinite = 0;
  std::vector<DecodedFrame> frames;
};

Slice sliceWithFault(const std::vector<float>& clean, std::size_t at, const FaultCase* c) {
  std::vector<float> audio = clean;
  if (c)
    for (std::size_t i = 0; i < c->run; ++i) audio[at + i] = c->value;
  AudioChain chain;
  SoftwareSlicer slicer(48000, chain);
  for (std::size_t i = 0; i < audio.size(); i += 4096)
    slicer.process(audio.data() + i, std::min<std::size_t>(4096, audio.size() - i));
  slicer.finish();
  chain.close();
  return {slicer.nonFiniteSamples(), chain.frames()};
}

class SlicerBadSamples : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SlicerBadSamples, DecodingGoesOnAfterThem) {
  const FaultCase& c = GetParam();
  AudioSynth synth(48000, 0.3, Impairments{});
  std::vector<float> clean;
  synth.render({{0.2, frames(70)}}, 10.0,
               [&](const float* x, std::size_t n) { clean.insert(clean.end(), x, x + n); });
  const std::size_t at = 48000 * 3 + 17;  // a third of the way into the frames

  const Slice base = sliceWithFault(clean, at, nullptr);
  ASSERT_GE(base.frames.size(), 68u);
  const Slice hit = sliceWithFault(clean, at, &c);
  EXPECT_EQ(hit.nonFinite, c.nonFinite);
  // The frame the fault falls in, and the one whose sync it spoils, may go.
  EXPECT_GE(hit.frames.size() + 2, base.frames.size());
  // Everything decoded after the fault is what the clean audio gives.
  const double faultSeconds = static_cast<double>(at) / 48000.0 + 1.0;
  std::size_t lateBase = 0, lateHit = 0;
  for (const DecodedFrame& f : base.frames) lateBase += f.seconds > faultSeconds;
  for (const DecodedFrame& f : hit.frames) lateHit += f.seconds > faultSeconds;
  EXPECT_EQ(lateHit, lateBase);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, SlicerBadSamples,
    ::testing::Values(FaultCase{"oneNaN", kNaN, 1, 1}, FaultCase{"onePlusInf", kInf, 1, 1},
                      FaultCase{"oneMinusInf", -kInf, 1, 1},
                      FaultCase{"tenthOfASecondOfNaN", kNaN, 4800, 4800},
                      FaultCase{"hugeButFinite", 1e30f, 3, 0},
                      FaultCase{"floatMaxOverflowsASum", FLT_MAX, 16, 0}),
    [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace ltr
