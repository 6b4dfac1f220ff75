#include "decode/framer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decode/decoder.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/frame_encoder.h"
#include "tools/encode/seeded_random.h"

namespace ltr {
namespace {

struct Seen {
  std::uint64_t word;
  int length;
  int stateAtHandOver;
  std::size_t bitIndex;  // index of the bit whose push handed the frame over
  int stateAfter = -1;
  std::uint32_t bitsSinceAfter = 0;
  MultiNetLearning learning;  // as the handler found it
};

// A decoder fed bit by bit; the handler answers from `reject`.
class FramerRig {
 public:
  explicit FramerRig(const DecoderProfile& p) : decoder(std::make_unique<Decoder>(p)) {
    decoder->framer().setHandler([this](std::uint64_t w, int len) {
      seen.push_back({w, len, decoder->frameState(), bitIndex, -1, 0, {}});
      seen.back().learning = decoder->learning();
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

// The word the framer classifies for a frame that dotting follows.
std::uint64_t wordBeforeDotting(const EncodedFrame& f) {
  return f.frameWord() | (0xAAAAAAAAAAAAAAAAull >> (64 - (63 - f.bitCount)));
}

struct Passing {
  bool regular, multiNet, passport;
};

Passing passingOf(std::uint32_t flags) {
  return {FrameClassifier::passes(flags, FrameFormat::regular),
          FrameClassifier::passes(flags, FrameFormat::multiNet),
          FrameClassifier::passes(flags, FrameFormat::passport)};
}

bool samePassing(Passing a, Passing b) {
  return a.regular == b.regular && a.multiNet == b.multiNet && a.passport == b.passport;
}

// No sync word anywhere in the frame's bits and the dotting after it, so
// the only frame the framer can see in them is the one at its leading sync.
bool noStraySync(const EncodedFrame& f) {
  BitStream bits;
  appendFrame(bits, f);
  appendDotting(bits, 20);
  for (std::size_t start = 1; start + kSyncBits <= bits.size(); ++start) {
    std::uint32_t v = 0;
    for (int i = 0; i < kSyncBits; ++i) v = (v << 1) | bits[start + static_cast<std::size_t>(i)];
    if (v == kSyncWord) return false;
  }
  return true;
}

EncodedFrame randomFrame(FrameFormat shape, SeededRandom& r) {
  const auto u = [&r](unsigned bits) { return static_cast<unsigned>(r.next() & ((1u << bits) - 1)); };
  switch (shape) {
    case FrameFormat::regular: return encodeRegular({u(1), u(5), u(5), u(8), u(5)});
    case FrameFormat::multiNet: return encodeMultiNet({u(1), u(10), u(5), u(8), u(10), u(13), u(3)});
    case FrameFormat::passport: return encodePassport({u(2), u(11), u(7), u(16), u(4), u(11)});
  }
  return {};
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

// A frame of `shape` that the program's classifier, fresh, sees as `want`.
EncodedFrame frameSeenAs(FrameFormat shape, Passing want, const DecoderProfile& p) {
  SeededRandom r(17);
  for (int i = 0; i < 1000000; ++i) {
    const EncodedFrame f = randomFrame(shape, r);
    MultiNetLearning fresh;
    if (samePassing(passingOf(FrameClassifier(p, fresh).classify(wordBeforeDotting(f))), want) &&
        noStraySync(f))
      return f;
  }
  ADD_FAILURE() << "no such frame";
  return {};
}

TEST(Framer, SingleSyncFallBackWhileHuntingFollowsProgramOrder) {
  const EncodedFrame plain = encodeRegular({1, 3, 2, 10, 0});
  const EncodedFrame alsoPassport = regularAlsoPassing(FrameFormat::passport);
  const auto multiNet = [](Passing want, const DecoderProfile& p) {
    return frameSeenAs(FrameFormat::multiNet, want, p);
  };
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
      // Multi-Net frames that Regular or Passport would also take.
      {&kTrackerProfile, multiNet({true, true, false}, kTrackerProfile), kMultiNetLength},
      {&kBurstMonitorProfile, multiNet({true, true, false}, kBurstMonitorProfile), kMultiNetLength},
      {&kTrackerProfile, multiNet({false, true, true}, kTrackerProfile), kMultiNetLength},
      {&kBurstMonitorProfile, multiNet({false, true, true}, kBurstMonitorProfile), kPassportLength},
  };
  for (const Row& row : rows) {
    FramerRig rig(*row.p);
    rig.feed(isolated({row.f}));
    ASSERT_EQ(rig.seen.size(), 1u) << row.p->name;
    EXPECT_EQ(rig.seen[0].length, row.length) << row.p->name;
    EXPECT_EQ(rig.seen[0].stateAtHandOver, 0);  // the fall-back never locks
    EXPECT_EQ(rig.seen[0].word, wordBeforeDotting(row.f));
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

// Locked on a site that sends Passport; then a slot whose trailing sync is
// missing and whose Passport check fails while Multi-Net and Regular both
// pass: the lock drops, and neither other format is read from one sync.
TEST(Framer, LockedOnAPassportSiteTakesNoOtherFormatFromASingleSync) {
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
    ASSERT_EQ(rig.seen.size(), 3u) << p->name;  // the third Passport frame only
    EXPECT_EQ(rig.seen[2].length, kPassportLength);
    EXPECT_EQ(rig.decoder->frameState(), 0) << p->name;
  }
}

// Three frames of `lock`, then `slot` with no trailing sync, then dotting.
void runLocked(FramerRig& rig, FrameFormat lock, const EncodedFrame& slot) {
  SeededRandom r(1);
  const EncodedFrame locking = randomFrame(lock, r);
  BitStream bits;
  appendDotting(bits, 40);
  for (int i = 0; i < 3; ++i) appendFrame(bits, locking);
  appendFrame(bits, slot);
  appendDotting(bits, 100);
  rig.feed(bits);
}

// Locked, a leading sync at the frame length whose trailing sync is missing:
// the format's own check keeps the lock; otherwise the framer hunts, and
// takes no other format from one sync while the site sends the lock's.
TEST(Framer, LockedSingleSyncFallBackInEveryState) {
  struct Row {
    const char* name;
    FrameFormat lock;
    FrameFormat shape;  // what the slot is built as
    bool shapeValid;    // an honest frame of `shape`, else one bit damaged
    Passing passing;    // what the classifier must say of the slot
    int monitorLength, trackerLength;  // 0: no frame
    int stateAtHandOver, stateAfter;
  };
  const Row rows[] = {
      {"regular lock, multinet+passport", FrameFormat::regular, FrameFormat::multiNet, true,
       {false, true, true}, 0, 0, 0, 0},
      {"multinet lock, regular+passport", FrameFormat::multiNet, FrameFormat::passport, true,
       {true, false, true}, 0, 0, 0, 0},
      {"passport lock, multinet+regular", FrameFormat::passport, FrameFormat::multiNet, true,
       {true, true, false}, 0, 0, 0, 0},
      {"passport lock, own check passes", FrameFormat::passport, FrameFormat::passport, true,
       {false, false, true}, kPassportLength, kPassportLength, 3, 3},
      {"multinet lock, own check passes", FrameFormat::multiNet, FrameFormat::multiNet, true,
       {false, true, false}, kMultiNetLength, kMultiNetLength, 2, 2},
      {"regular lock, nothing passes", FrameFormat::regular, FrameFormat::regular, false,
       {false, false, false}, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    for (const DecoderProfile* p : kBoth) {
      const int length = p == &kBurstMonitorProfile ? row.monitorLength : row.trackerLength;
      SeededRandom r(3);
      bool checked = false;
      for (int attempt = 0; attempt < 400000 && !checked; ++attempt) {
        EncodedFrame slot = randomFrame(row.shape, r);
        if (!row.shapeValid) slot = damaged(slot, Damage::dataBit);
        if (!noStraySync(slot)) continue;
        // Regular and Passport checks, and an honest Multi-Net check, need
        // no learning: sift on them before running the framer.
        MultiNetLearning fresh;
        const Passing quick = passingOf(FrameClassifier(*p, fresh).classify(wordBeforeDotting(slot)));
        if (quick.regular != row.passing.regular || quick.passport != row.passing.passport) continue;
        if (row.passing.multiNet && !quick.multiNet) continue;
        FramerRig rig(*p);
        runLocked(rig, row.lock, slot);
        ASSERT_GE(rig.seen.size(), 3u) << row.name << " " << p->name;
        // The slot meets the learning that the third frame's hand-over left.
        MultiNetLearning then = rig.seen[2].learning;
        const Passing seenAs = passingOf(FrameClassifier(*p, then).classify(wordBeforeDotting(slot)));
        if (!samePassing(seenAs, row.passing)) continue;
        checked = true;
        const std::string where = std::string(row.name) + " " + p->name;
        EXPECT_EQ(rig.seen[2].length, frameLengthOf(row.lock)) << where;
        if (length == 0) {
          EXPECT_EQ(rig.seen.size(), 3u) << where;
        } else {
          if (rig.seen.size() != 4u) {
            ADD_FAILURE() << where << ": " << rig.seen.size() << " frames";
            continue;
          }
          EXPECT_EQ(rig.seen[3].length, length) << where;
          EXPECT_EQ(rig.seen[3].stateAtHandOver, row.stateAtHandOver) << where;
          EXPECT_EQ(ownBits(rig.seen[3].word, slot.bitCount), slot.bits) << where;
          EXPECT_EQ(rig.seen[3].bitIndex - rig.seen[2].bitIndex,
                    static_cast<std::size_t>(frameLengthOf(row.lock))) << where;
        }
        EXPECT_EQ(rig.decoder->frameState(), row.stateAfter) << where;
      }
      EXPECT_TRUE(checked) << "no slot found: " << row.name << " " << p->name;
    }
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
