// Whatever the capture hands over, the chain neither crashes nor spends
// more than a fixed amount of work on one edge.
#include <gtest/gtest.h>

#include <memory>

#include "decode/decoder.h"
#include "tools/encode/seeded_random.h"

namespace ltr {
namespace {

struct CountingSink : BitSink {
  std::uint64_t bits = 0;
  void pushBit(unsigned) override { ++bits; }
};

// The most samples one edge can give: just under a long gap, or the long gap's 70.
constexpr std::uint64_t kMaxSamplesPerEdge = (0x1000000 + 666) / 1335 + 1;

TEST(BadInput, WorkPerEdgeIsBounded) {
  const std::uint32_t intervals[] = {0, 1, 666, 667, 0xFFFFFF, 0x1000000, 0x7FFFFFFF};
  for (std::uint32_t interval : intervals) {
    CountingSink sink;
    BitRecovery rec(sink);
    for (int i = 0; i < 20; ++i) {
      const std::uint64_t before = sink.bits;
      rec.drainOne(makeEdgeSample(i & 1, interval));
      EXPECT_LE(sink.bits - before, kMaxSamplesPerEdge / 3 + 1) << interval;
      EXPECT_GE(rec.residue(), -668);
      EXPECT_LE(rec.residue(), 666);
    }
  }
}

struct FrameCount {
  std::uint64_t frames = 0;
  std::uint64_t accepted = 0;
};

void runNoise(const DecoderProfile& profile, std::uint64_t seed, int edges,
              std::uint32_t (*interval)(SeededRandom&), FrameCount& count) {
  auto d = std::make_unique<Decoder>(profile);
  d->setBurstHandler([&](const CheckedBurst& b) {
    ++count.frames;
    count.accepted += b.good;
  });
  SeededRandom r(seed);
  for (int i = 0; i < edges; ++i) {
    const std::uint32_t iv = interval(r);
    d->drainOne(makeEdgeSample((r.next() & 1) != 0, iv));
    ASSERT_GE(d->frameState(), 0);
    ASSERT_LE(d->frameState(), 3);
  }
  EXPECT_LE(d->framer().bitsSinceFrame(), 96u);
}

TEST(BadInput, RandomWordsAndNoiseEdges) {
  struct Row {
    const char* name;
    std::uint32_t (*interval)(SeededRandom&);
    int edges;
  };
  const Row rows[] = {
      {"random words", [](SeededRandom& r) { return static_cast<std::uint32_t>(r.next()) & 0x7FFFFFFFu; }, 3000},
      {"zero intervals", [](SeededRandom&) { return 0u; }, 200000},
      {"maximal intervals", [](SeededRandom&) { return 0x7FFFFFFFu; }, 3000},
      {"noise around the bit time",
       [](SeededRandom& r) { return static_cast<std::uint32_t>(500 + r.below(9000)); }, 400000},
      {"short spikes", [](SeededRandom& r) { return static_cast<std::uint32_t>(r.below(700)); }, 400000},
  };
  for (const Row& row : rows) {
    for (const DecoderProfile* p : {&kTrackerProfile, &kBurstMonitorProfile}) {
      FrameCount count;
      runNoise(*p, 99, row.edges, row.interval, count);
      EXPECT_LE(count.accepted, count.frames) << row.name << " " << p->name;
    }
  }
}

// Random frame words straight into the checkers and the classifier.
TEST(BadInput, RandomFrameWordsThroughEveryChecker) {
  auto d = std::make_unique<Decoder>(kTrackerProfile);
  SeededRandom r(5);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t w = r.next();
    d->classifier().classify(w);
    for (int len : {kRegularLength, kMultiNetLength, kPassportLength, 0, -1, 1000}) {
      d->checkFrame(w, len);
      const LtrBurst& b = d->burst();
      ASSERT_GE(b.crcError, 0);
      ASSERT_LE(b.crcError, 0xFF);
      ASSERT_LE(b.channel, 2047);
      ASSERT_GE(b.group, 0);
    }
  }
  d->setFrameLength(12345);  // the tracker may set anything; the framer must cope
  SeededRandom bits(6);
  for (int i = 0; i < 100000; ++i) d->framer().pushBit(static_cast<unsigned>(bits.next() & 1));
  EXPECT_LE(d->framer().bitsSinceFrame(), 96u);
}

}  // namespace
}  // namespace ltr
