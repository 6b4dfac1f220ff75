// A line that stays still after the last edge: the frame in flight is
// decided by time once the line has been still long enough, a still line
// alone makes no frame, and the next edge carries on exactly where the
// decoder without the deciding would be.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/edge_synth.h"
#include "tools/encode/frame_encoder.h"

namespace ltr {
namespace {

constexpr std::uint32_t kBit = 4005;

struct Listener {
  explicit Listener(const DecoderProfile& profile) : decoder(profile) {
    decoder.setBurstHandler([this](const CheckedBurst& b) {
      if (b.good) words.push_back(b.frameWord);
    });
  }
  void feed(const std::vector<EdgeSample>& samples) {
    for (EdgeSample s : samples) decoder.drainOne(s);
  }
  Decoder decoder;
  std::vector<std::uint64_t> words;
};

// A transmission: dotting, then the frames back to back, ending on the last
// frame; its edges, the last one ending the last bit's stretch.
std::vector<EdgeSample> transmission(const std::vector<EncodedFrame>& frames) {
  BitStream bits;
  appendDotting(bits, 24);
  for (const EncodedFrame& f : frames) appendFrame(bits, f);
  return edgeSamples(edgesForBits(bits, EdgeTiming{}));
}

const std::vector<EncodedFrame> kCall = {encodeRegular({1, 3, 2, 10, 0}), encodeRegular({1, 3, 2, 10, 0}),
                                         encodeRegular({1, 3, 2, 10, 0}), encodeRegular({1, 3, 2, 11, 4})};
const std::vector<EncodedFrame> kNextCall = {encodeRegular({1, 4, 4, 20, 5}), encodeRegular({1, 4, 4, 20, 5}),
                                             encodeRegular({1, 4, 4, 20, 5})};

TEST(DecoderStillLine, TheLastFrameIsDecidedAFewBitsAfterItsEndAndTheNextCallDecodesAsBefore) {
  for (const DecoderProfile* profile : {&kBurstMonitorProfile, &kTrackerProfile}) {
    Listener settled(*profile), plain(*profile);
    const std::vector<EdgeSample> first = transmission(kCall);
    settled.feed(first);
    plain.feed(first);
    ASSERT_EQ(settled.words.size(), kCall.size() - 1) << "the last frame waits for more line";

    const std::int64_t after = settled.decoder.settleAfter();
    ASSERT_GT(after, 0);
    EXPECT_LE(after, 4 * kBit) << "a few bits past the frame's end";
    EXPECT_FALSE(settled.decoder.settle(static_cast<std::uint32_t>(after - 1)));
    EXPECT_EQ(settled.words.size(), kCall.size() - 1);
    EXPECT_TRUE(settled.decoder.settle(static_cast<std::uint32_t>(after)));
    ASSERT_EQ(settled.words.size(), kCall.size());
    EXPECT_EQ((settled.words.back() >> 32) & 0x7FFFFFFFu, kCall.back().bits) << std::hex << settled.words.back();
    EXPECT_EQ(settled.decoder.settleAfter(), -1) << "decided once";

    // A minute later the next call keys up: the same frames as without
    // the deciding, and the same state after them.
    std::vector<EdgeSample> next = transmission(kNextCall);
    next.front() = makeEdgeSample(edgeLevel(next.front()), 60 * 1193182u);
    settled.feed(next);
    plain.feed(next);
    // The bits of the frame, not those after it that the word also holds.
    auto data = [](std::vector<std::uint64_t> w) {
      for (std::uint64_t& x : w) x >>= 32;
      return w;
    };
    EXPECT_EQ(data(settled.words), data(plain.words));
    EXPECT_EQ(settled.decoder.frameState(), plain.decoder.frameState());
    EXPECT_EQ(settled.decoder.framer().bitsSinceFrame(), plain.decoder.framer().bitsSinceFrame());
  }
}

// Nothing that a still line would have to make up: a sync followed by idle
// line, a frame cut off after part of its data (the line gives no data
// bits, however long it stays still; the whole frame before it is still
// decided), and dotting.
TEST(DecoderStillLine, AStillLineMakesNoFrameThatWasNotSent) {
  BitStream syncOnly;
  appendDotting(syncOnly, 24);
  appendSync(syncOnly);
  BitStream cut;
  appendDotting(cut, 24);
  appendFrame(cut, kCall[0]);
  appendFrame(cut, kCall[3]);
  cut.resize(cut.size() - 15);
  BitStream dotting;
  appendDotting(dotting, 60);
  const struct {
    const char* name;
    BitStream bits;
    std::vector<std::uint64_t> data;  // of the frames decided, in order
  } cases[] = {{"sync then idle", syncOnly, {}}, {"frame cut short", cut, {kCall[0].bits}}, {"dotting", dotting, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const DecoderProfile* profile : {&kBurstMonitorProfile, &kTrackerProfile}) {
      Listener r(*profile);
      r.feed(edgeSamples(edgesForBits(c.bits, EdgeTiming{})));
      if (r.decoder.settleAfter() >= 0) r.decoder.settle(0xFFFFFFFFu);
      std::vector<std::uint64_t> data;
      for (std::uint64_t w : r.words) data.push_back((w >> 32) & 0x7FFFFFFFu);
      EXPECT_EQ(data, c.data);
    }
  }
}

// A transmission cut short where its last frame's last bits equal the level
// the line then stays at: the edge that ends the still line, long after,
// gives that frame no more of its bits than deciding by time would (at most
// its check bits), so it makes no frame either way. Noise and voice make
// such cuts wherever the data-carrier detector closes.
TEST(DecoderStillLine, ALateEdgeCompletesNoFrameFromTheStillLine) {
  EncodedFrame cutShort{};
  bool found = false;
  for (unsigned group = 1; group < 256 && !found; ++group)
    for (unsigned free = 0; free < 32 && !found; ++free) {
      cutShort = encodeRegular({1, 3, 2, group, free});
      found = (cutShort.bits & 0xFFFu) == 0 || (cutShort.bits & 0xFFFu) == 0xFFFu;
    }
  ASSERT_TRUE(found);
  BitStream bits;
  appendDotting(bits, 24);
  appendFrame(bits, kCall[0]);
  appendFrame(bits, cutShort);
  std::vector<Edge> edges = edgesForBits(bits, EdgeTiming{});
  edges.back().at += 1193182;  // the last stretch (twelve or more bits) ends a second later
  for (const DecoderProfile* profile : {&kBurstMonitorProfile, &kTrackerProfile}) {
    Listener settled(*profile), late(*profile);
    const std::vector<EdgeSample> samples = edgeSamples(edges);
    settled.feed({samples.begin(), samples.end() - 1});
    if (settled.decoder.settleAfter() >= 0) settled.decoder.settle(0xFFFFFFFFu);
    late.feed(samples);
    for (const Listener* r : {&settled, &late}) {
      ASSERT_EQ(r->words.size(), 1u) << "the whole frame before it";
      EXPECT_EQ((r->words[0] >> 32) & 0x7FFFFFFFu, kCall[0].bits);
    }
  }
}

}  // namespace
}  // namespace ltr
