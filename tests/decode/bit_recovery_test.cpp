#include "decode/bit_recovery.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "decode/decoder.h"

namespace ltr {
namespace {

struct RecordingSink : BitSink {
  std::vector<unsigned> bits;
  void pushBit(unsigned bit) override { bits.push_back(bit); }
};

struct IntervalRow {
  std::int32_t residueBefore;  // built up by a first interval
  std::uint32_t interval;
  int samples;
  std::int32_t residueAfter;
};

TEST(BitRecovery, RoundingLongGapAndResidue) {
  const IntervalRow rows[] = {
      {0, 667, 1, -668},
      {0, 666, 0, 666},
      {0, 4005, 3, 0},
      {0, 1335 + 666, 1, 666},
      {0, 0x1000000, 70, 271},
      {0, 0x1000000 + 700, 70, -364},
      {0, 0x7FFFFFFF, 70, static_cast<std::int32_t>(0x7FFFFFFF % 1335) - 1335},
      {0, 0, 0, 0},
  };
  for (const IntervalRow& row : rows) {
    RecordingSink sink;
    BitRecovery rec(sink);
    // Keep the sample level at 0 so no resynchronisation disturbs the count.
    rec.drainOne(makeEdgeSample(false, row.interval));
    // 3 samples per bit from phase 0: bits pushed at the 2nd, 5th, ... sample.
    const int expectedBits = row.samples >= 2 ? (row.samples - 2) / 3 + 1 : 0;
    EXPECT_EQ(static_cast<int>(sink.bits.size()), expectedBits) << row.interval;
    EXPECT_EQ(rec.residue(), row.residueAfter) << row.interval;
    EXPECT_GE(rec.residue(), -668);
    EXPECT_LE(rec.residue(), 666);
  }
}

TEST(BitRecovery, ExactBitTimesKeepResidueAtZero) {
  RecordingSink sink;
  BitRecovery rec(sink);
  for (int i = 0; i < 50; ++i) {
    rec.drainOne(makeEdgeSample(i & 1, 4005));
    EXPECT_EQ(rec.residue(), 0);
  }
}

TEST(BitRecovery, SmallIntervalsAccumulateUntilASampleIsDue) {
  RecordingSink sink;
  BitRecovery rec(sink);
  for (int i = 0; i < 6; ++i) rec.drainOne(makeEdgeSample(false, 100));
  EXPECT_EQ(rec.residue(), 600);
  EXPECT_EQ(rec.phase(), 0);
  rec.drainOne(makeEdgeSample(false, 100));  // 700 > 666: one sample
  EXPECT_EQ(rec.residue(), 700 - 1335);
  EXPECT_EQ(rec.phase(), 1);
}

TEST(BitRecovery, InvertEmitsOnesForClearLevel) {
  RecordingSink sink;
  BitRecovery rec(sink);
  rec.setSlicerInvert(true);
  rec.drainOne(makeEdgeSample(false, 5 * 1335));
  EXPECT_EQ(rec.sampleHistory() & 0x1F, 0x1Fu);
}

// Samples 1 1 1 1 1 1 0 0 0 from phase 0: bits 0 (an old sample), 1, 1; the
// 9th completes 1 1 0 0 and the next bit comes two samples later.
TEST(BitRecovery, WorkedExampleAndResynchronisation) {
  RecordingSink sink;
  BitRecovery rec(sink);
  rec.drainOne(makeEdgeSample(true, 6 * 1335));
  rec.drainOne(makeEdgeSample(false, 3 * 1335));
  EXPECT_EQ(sink.bits, (std::vector<unsigned>{0, 1, 1}));
  EXPECT_EQ(rec.phase(), 0);
  rec.drainOne(makeEdgeSample(false, 1335));
  EXPECT_EQ(sink.bits.size(), 3u);
  rec.drainOne(makeEdgeSample(false, 1335));
  ASSERT_EQ(sink.bits.size(), 4u);
  EXPECT_EQ(sink.bits.back(), 0u);
}

// A stream sent 4% slow still decodes: the falling edges pull the bit
// boundary back into place, so pairs of equal bits stay pairs.
TEST(BitRecovery, ResyncHoldsAgainstSlowClock) {
  RecordingSink sink;
  BitRecovery rec(sink);
  for (int i = 0; i < 200; ++i) rec.drainOne(makeEdgeSample((i & 1) == 0, 2 * 4165));
  ASSERT_GT(sink.bits.size(), 300u);
  int alignedOffsets = 0;
  for (std::size_t offset = 0; offset < 2; ++offset) {
    int bad = 0;
    for (std::size_t i = 10 + offset; i + 1 < sink.bits.size(); i += 2)
      if (sink.bits[i] != sink.bits[i + 1]) ++bad;
    if (bad == 0) ++alignedOffsets;
  }
  EXPECT_EQ(alignedOffsets, 1);
}

struct WaitingSamples {
  int left;
  bool empty() const { return left == 0; }
  EdgeSample take() {
    --left;
    return makeEdgeSample(left & 1, 4005);
  }
};

struct DrainRow {
  const DecoderProfile* profile;
  int waiting;
  std::uint32_t firstPass, secondPass, overruns;
};

TEST(Decoder, DrainPassesFollowTheProfile) {
  const DrainRow rows[] = {
      {&kTrackerProfile, 10000, 8192, 1808, 1},
      {&kTrackerProfile, 8192, 8192, 0, 0},
      {&kBurstMonitorProfile, 10000, 1, 1, 0},
  };
  for (const DrainRow& row : rows) {
    auto decoder = std::make_unique<Decoder>(*row.profile);
    WaitingSamples source{row.waiting};
    EXPECT_EQ(decoder->drainFrom(source), row.firstPass) << row.profile->name;
    EXPECT_EQ(decoder->drainOverruns(), row.overruns) << row.profile->name;
    EXPECT_EQ(decoder->drainFrom(source), row.secondPass) << row.profile->name;
    EXPECT_EQ(decoder->drainOverruns(), row.overruns) << row.profile->name;
  }
}

// The ring holds at most 8192 unread samples; a full one drains in one pass.
TEST(Decoder, DrainsAFullRingInOneTrackerPass) {
  auto ring = std::make_unique<EdgeRing>();
  auto decoder = std::make_unique<Decoder>(kTrackerProfile);
  std::uint32_t t = 0;
  for (int i = 0; i < 8192; ++i) ring->append(i & 1, t -= 4005);
  std::uint32_t r = 0;
  EXPECT_EQ(decoder->drain(*ring, r), 8192u);
  EXPECT_TRUE(ring->empty(r));
  EXPECT_EQ(decoder->drainOverruns(), 0u);
  ring->append(true, t -= 4005);
  EXPECT_EQ(decoder->drain(*ring, r), 1u);
}

}  // namespace
}  // namespace ltr
