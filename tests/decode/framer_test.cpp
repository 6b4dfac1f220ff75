#include "decode/framer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "decode/decoder.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/frame_encoder.h"

namespace ltr {
namespace {

struct Seen {
  std::uint64_t word;
  int length;
  int stateAtHandOver;
  std::size_t bitIndex;  // index of the bit whose push handed the frame over
  int stateAfter = -1;
  std::uint32_t bitsSinceAfter = 0;
};

// A decoder fed bit by bit; the handler answers from `reject`.
class FramerRig {
 public:
  explicit FramerRig(const DecoderProfile& p) : decoder(std::make_unique<Decoder>(p)) {
    decoder->setFrameHandler([this](std::uint64_t w, int len) {
      seen.push_back({w, len, decoder->frameState(), bitIndex});
      return rejectAll ? 1 : 0;
    });
  }
  void feed(const BitStream& bits) {
    for (std::uint8_t b : bits) {
      const std::size_t before = seen.size();
      decoder->framer().pushBit(b);
      if (seen.size() != before) {
        seen.back().stateAfter = decoder->frameState();
        seen.back().bitsSinceAfter = decoder->framer().bitsSinceFrame();
      }
      ++bitIndex;
    }
  }
  std::unique_ptr<Decoder> decoder;
  std::vector<Seen> seen;
  std::size_t bitIndex = 0;
  bool rejectAll = false;
};

// The frame's own bits of a handed-over word.
std::uint64_t ownBits(std::uint64_t word, int bitCount) { return word >> (63 - bitCount); }

const DecoderProfile* const kBoth[] = {&kBurstMonitorProfile, &kTrackerProfile};

TEST(Framer, BackToBackFramesLockAtTheSecondSync) {
  struct Row {
    EncodedFrame a, b;
    int state, length;
    std::size_t handOverBit;  // 40 bits of dotting first
  };
  const Row rows[] = {
      // Passport: when the second frame's sync is complete.
      {encodePassport({1, 2, 3, 4, 5, 6}), encodePassport({0, 9, 9, 9, 9, 9}), 3, 68, 40 + 68 + 8},
      // Regular: 28 bits after the second frame's sync has ended.
      {encodeRegular({1, 3, 2, 10, 0}), encodeRegular({0, 4, 5, 6, 7}), 1, 40, 40 + 40 + 8 + 28},
      {encodeMultiNet({0, 5, 6, 7, 8, 9, 1}), encodeMultiNet({1, 2, 3, 4, 5, 6, 7}), 2, 67, 40 + 67 + 8 + 1},
  };
  for (const DecoderProfile* p : kBoth) {
    for (const Row& row : rows) {
      FramerRig rig(*p);
      rig.feed(backToBack({row.a, row.b}));
      ASSERT_EQ(rig.seen.size(), 2u) << p->name << " " << row.length;
      EXPECT_EQ(rig.seen[0].bitIndex, row.handOverBit) << p->name;
      EXPECT_EQ(rig.seen[0].stateAtHandOver, row.state);
      EXPECT_EQ(rig.seen[0].length, row.length);
      EXPECT_EQ(ownBits(rig.seen[0].word, row.a.bitCount), row.a.bits);
      EXPECT_EQ(ownBits(rig.seen[1].word, row.b.bitCount), row.b.bits);
      EXPECT_EQ(rig.seen[1].bitIndex - rig.seen[0].bitIndex, static_cast<std::size_t>(row.length));
    }
  }
}

TEST(Framer, SyncInsideALockedMultiNetFrameChangesNothing) {
  // Burst bits 21-29 (30 bits into the frame, sync included) carry the sync word.
  EncodedFrame inner = encodeMultiNet({0, 0, 0, 0, 0, 0, 0});
  for (int i = 0; i < kSyncBits; ++i)
    if ((kSyncWord >> (kSyncBits - 1 - i)) & 1u) inner = flipBurstBit(inner, 21 + i);
  const EncodedFrame a = encodeMultiNet({1, 1, 1, 1, 1, 1, 1});
  const EncodedFrame c = encodeMultiNet({0, 2, 2, 2, 2, 2, 2});
  for (const DecoderProfile* p : kBoth) {
    FramerRig rig(*p);
    rig.feed(backToBack({a, inner, c}));
    // What the closing sync and the dotting after it give is another matter.
    ASSERT_GE(rig.seen.size(), 3u) << p->name;
    EXPECT_EQ(ownBits(rig.seen[0].word, 58), a.bits);
    EXPECT_EQ(ownBits(rig.seen[1].word, 58), inner.bits);
    EXPECT_EQ(ownBits(rig.seen[2].word, 58), c.bits);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(rig.seen[i].bitIndex, 40 + 67 + 9 + 67 * i) << p->name << i;
      EXPECT_EQ(rig.seen[i].length, kMultiNetLength);
      EXPECT_EQ(rig.seen[i].stateAtHandOver, 2);
    }
  }
}

// The frame word of an isolated frame: its bits, then dotting.
std::uint64_t isolatedWord(const EncodedFrame& f) { return f.frameWord() | 0xAAAAAAAAull; }

// Finds a Regular frame whose isolated word also passes the check of `other`
// (and, for the tracker's sake, fails Multi-Net) from fresh learning.
EncodedFrame regularAlsoPassing(FrameFormat other) {
  for (unsigned g = 0; g < 256; ++g)
    for (unsigned fr = 0; fr < 32; ++fr) {
      const EncodedFrame f = encodeRegular({0, 1, 2, g, fr});
      MultiNetLearning l1, l2;
      const std::uint32_t flags = FrameClassifier(kBurstMonitorProfile, l1).classify(isolatedWord(f));
      const std::uint32_t tflags = FrameClassifier(kTrackerProfile, l2).classify(isolatedWord(f));
      const bool mnFails = !FrameClassifier::passes(flags, FrameFormat::multiNet) &&
                           !FrameClassifier::passes(tflags, FrameFormat::multiNet);
      if (mnFails && FrameClassifier::passes(flags, other) && FrameClassifier::passes(tflags, other))
        return f;
    }
  ADD_FAILURE() << "no such frame";
  return {};
}

TEST(Framer, SingleSyncFallBackWhileHuntingFollowsProgramOrder) {
  const EncodedFrame plain = encodeRegular({1, 3, 2, 10, 0});
  const EncodedFrame alsoPassport = regularAlsoPassing(FrameFormat::passport);
  struct Row {
    const DecoderProfile* p;
    EncodedFrame f;
    int length;
  };
  const Row rows[] = {
      {&kTrackerProfile, plain, kRegularLength},
      {&kBurstMonitorProfile, plain, kRegularLength},
      {&kTrackerProfile, alsoPassport, kRegularLength},      // Regular before Passport
      {&kBurstMonitorProfile, alsoPassport, kPassportLength},  // Passport first
  };
  for (const Row& row : rows) {
    FramerRig rig(*row.p);
    rig.feed(isolated({row.f}));
    ASSERT_EQ(rig.seen.size(), 1u) << row.p->name;
    EXPECT_EQ(rig.seen[0].length, row.length) << row.p->name;
    EXPECT_EQ(rig.seen[0].stateAtHandOver, 0);  // the fall-back never locks
    EXPECT_EQ(rig.seen[0].word, isolatedWord(row.f));
  }
}

TEST(Framer, IsolatedDamagedFrameIsNotHandedOver) {
  for (const DecoderProfile* p : kBoth) {
    FramerRig rig(*p);
    const EncodedFrame bad = damaged(encodeRegular({1, 3, 2, 10, 0}), Damage::dataBit);
    MultiNetLearning l;
    const std::uint32_t flags = FrameClassifier(*p, l).classify(isolatedWord(bad));
    ASSERT_FALSE(FrameClassifier::passes(flags, FrameFormat::passport));
    rig.feed(isolated({bad}));
    EXPECT_TRUE(rig.seen.empty()) << p->name;
  }
}

// Locked on Passport; then a slot whose trailing sync is missing and whose
// Passport check fails while Multi-Net and Regular both pass.
TEST(Framer, LockedFallBackOrderAndDropToHunting) {
  for (const DecoderProfile* p : kBoth) {
    FramerRig rig(*p);
    BitStream bits;
    appendDotting(bits, 40);
    appendFrame(bits, encodePassport({1, 2, 3, 4, 5, 6}));
    appendFrame(bits, encodePassport({1, 2, 3, 4, 5, 7}));
    appendFrame(bits, encodePassport({1, 2, 3, 4, 5, 8}));  // the third's trailing sync is below
    rig.feed(bits);
    ASSERT_EQ(rig.seen.size(), 2u);
    EXPECT_EQ(rig.decoder->frameState(), 3);
    // A candidate that passes Regular and Multi-Net under this very learning state.
    const MultiNetLearning snapshot = rig.decoder->learning();
    EncodedFrame pick;
    bool found = false;
    for (unsigned g = 0; g < 256 && !found; ++g)
      for (unsigned u = 0; u < 64 && !found; ++u) {
        const EncodedFrame f = encodeMultiNet({0, 1, 2, g, 3, u, 0});
        MultiNetLearning l = snapshot;
        const std::uint32_t flags = FrameClassifier(*p, l).classify(f.frameWord() | 0x15u);
        if (FrameClassifier::passes(flags, FrameFormat::regular) &&
            FrameClassifier::passes(flags, FrameFormat::multiNet) &&
            !FrameClassifier::passes(flags, FrameFormat::passport)) {
          pick = f;
          found = true;
        }
      }
    ASSERT_TRUE(found) << p->name;
    BitStream more;
    appendFrame(more, pick);
    appendDotting(more, 100);
    rig.feed(more);
    ASSERT_EQ(rig.seen.size(), 4u) << p->name;  // the third Passport frame, then the pick
    EXPECT_EQ(rig.seen[2].length, kPassportLength);
    const int expected = p == &kBurstMonitorProfile ? kMultiNetLength : kRegularLength;
    EXPECT_EQ(rig.seen[3].length, expected) << p->name;
    EXPECT_EQ(rig.seen[3].stateAtHandOver, 0) << p->name;
  }
}

TEST(Framer, LockedFramesWithBothSyncsAreHandedOverEvenIfBad) {
  FramerRig rig(kTrackerProfile);
  rig.rejectAll = true;
  const EncodedFrame bad = damaged(encodePassport({1, 2, 3, 4, 5, 6}), Damage::checkBit);
  rig.feed(backToBack({bad, bad}));
  ASSERT_EQ(rig.seen.size(), 2u);
  EXPECT_EQ(rig.seen[1].stateAtHandOver, 3);
  EXPECT_EQ(rig.decoder->badRun(), 2);
}

TEST(Framer, ThirdRejectionDropsToHuntingAndSoDoesTheFourth) {
  FramerRig rig(kBurstMonitorProfile);
  rig.rejectAll = true;
  const EncodedFrame f = encodeRegular({1, 3, 2, 10, 0});
  rig.feed(backToBack({f, f, f, f, f}));
  ASSERT_EQ(rig.seen.size(), 5u);
  EXPECT_EQ(rig.seen[0].stateAfter, 1);
  EXPECT_EQ(rig.seen[1].stateAfter, 1);
  for (int i = 2; i < 5; ++i) {
    EXPECT_EQ(rig.seen[static_cast<std::size_t>(i)].stateAfter, 0) << i;
    EXPECT_EQ(rig.seen[static_cast<std::size_t>(i)].bitsSinceAfter, 71u) << i;
    EXPECT_EQ(rig.seen[static_cast<std::size_t>(i)].stateAtHandOver, 1) << i;  // re-locked by the double sync
  }
  EXPECT_EQ(rig.decoder->badRun(), 5);
  EXPECT_EQ(rig.decoder->recentGoodFrames(), 0u);
  rig.rejectAll = false;
  rig.feed(backToBack({f, f}));
  EXPECT_EQ(rig.decoder->badRun(), 0);
  EXPECT_EQ(rig.decoder->recentGoodFrames(), 2u);
}

TEST(Framer, RecentGoodFramesCountOnlyInTheMonitor) {
  const EncodedFrame f = encodePassport({1, 2, 3, 4, 5, 6});
  for (const DecoderProfile* p : kBoth) {
    FramerRig rig(*p);
    rig.feed(backToBack({f, f, f}));
    EXPECT_EQ(rig.decoder->recentGoodFrames(), p->countsRecentGoodFrames ? 3u : 0u);
    rig.decoder->clearRecentGoodFrames();
    EXPECT_EQ(rig.decoder->recentGoodFrames(), 0u);
  }
}

TEST(Framer, ResetToHuntingThenRelocks) {
  FramerRig rig(kTrackerProfile);
  const EncodedFrame f = encodeRegular({0, 1, 1, 1, 1});
  BitStream bits;
  appendDotting(bits, 40);
  for (int i = 0; i < 3; ++i) appendFrame(bits, f);  // the third not yet examined
  rig.feed(bits);
  ASSERT_EQ(rig.seen.size(), 2u);
  EXPECT_EQ(rig.decoder->frameState(), 1);
  rig.decoder->resetToHunting();
  EXPECT_EQ(rig.decoder->frameState(), 0);
  BitStream more;
  appendFrame(more, f);
  rig.feed(more);
  ASSERT_EQ(rig.seen.size(), 3u);
  EXPECT_EQ(rig.seen[2].stateAtHandOver, 1);
  EXPECT_EQ(rig.decoder->frameState(), 1);
}

TEST(Framer, BitsSinceFrameStopsAt96) {
  FramerRig rig(kTrackerProfile);
  BitStream bits;
  appendDotting(bits, 500);
  rig.feed(bits);
  EXPECT_EQ(rig.decoder->framer().bitsSinceFrame(), 96u);
}

}  // namespace
}  // namespace ltr
