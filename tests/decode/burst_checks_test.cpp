#include "decode/burst_checkers.h"

#include <gtest/gtest.h>

#include "decode/classifier.h"
#include "tools/encode/frame_encoder.h"
#include "tools/encode/seeded_random.h"

namespace ltr {
namespace {

using namespace classifierFlag;

// Below the frame's own bits the framer's word holds the next frame; dotting here.
std::uint64_t wordOf(const EncodedFrame& f) {
  const std::uint64_t below = (1ull << (63 - f.bitCount)) - 1;
  return f.frameWord() | (0xAAAAAAAAAAAAAAAAull & below);
}

struct ClassifyRow {
  const char* name;
  EncodedFrame frame;
  std::uint32_t mustSet;
  std::uint32_t mustClear;
};

TEST(Classifier, FlagsOfEncodedFrames) {
  const EncodedFrame reg = encodeRegular({1, 3, 2, 10, 0});
  const EncodedFrame mn = encodeMultiNet({1, 500, 7, 33, 900, 4000, 5});
  const EncodedFrame pp = encodePassport({2, 2047, 99, 54321, 9, 1500});
  const ClassifyRow rows[] = {
      {"regular good", reg, 0, regularWrong | regularInverted},
      {"regular inverted", damaged(reg, Damage::invertChecksum), regularInverted, regularWrong},
      {"regular data bit", damaged(reg, Damage::dataBit), regularWrong, 0},
      {"passport good", pp, 0, passportWrong | passportParity},
      {"passport check bit", damaged(pp, Damage::checkBit), passportWrong | passportParity, 0},
      {"passport parity bit", damaged(pp, Damage::parityBit), passportParity, passportWrong},
      {"multinet good", mn, 0, multiNetDiff | multiNetParity | multiNetNoMatch},
      {"multinet check bit", damaged(mn, Damage::checkBit),
       multiNetDiff | multiNetParity | multiNetNoMatch | multiNetNoMatchParity, 0},
  };
  for (const DecoderProfile* profile : {&kTrackerProfile, &kBurstMonitorProfile}) {
    for (const ClassifyRow& row : rows) {
      if (profile == &kBurstMonitorProfile && row.frame.format == FrameFormat::multiNet) continue;
      MultiNetLearning learning;
      FrameClassifier c(*profile, learning);
      const std::uint32_t flags = c.classify(wordOf(row.frame));
      EXPECT_EQ(flags & row.mustSet, row.mustSet) << row.name << " " << profile->name;
      EXPECT_EQ(flags & row.mustClear, 0u) << row.name << " " << profile->name;
    }
  }
}

// The monitor compares the whole check byte, so a frame whose bit 50 differs
// from the table's bit 7 shows a difference of 0x80 there and not in the tracker.
TEST(Classifier, MonitorComparesAllEightCheckBits) {
  int differing = 0;
  for (unsigned group = 0; group < 8; ++group) {
    const EncodedFrame mn = encodeMultiNet({0, 1, 1, group, 2, 3, 0});
    MultiNetLearning ml, tl;
    const std::uint32_t monitor = FrameClassifier(kBurstMonitorProfile, ml).classify(wordOf(mn));
    const std::uint32_t tracker = FrameClassifier(kTrackerProfile, tl).classify(wordOf(mn));
    EXPECT_EQ(tracker & (multiNetDiff | multiNetParity), 0u);
    differing += (monitor & multiNetDiff) != 0;
    if (monitor & multiNetDiff) EXPECT_EQ(ml.previousCrcDiff, 0x80);
    else EXPECT_EQ(ml.previousCrcDiff, 0xFFFF);
  }
  // Both kinds of frame occur among these, or the test shows nothing.
  EXPECT_GT(differing, 0);
  EXPECT_LT(differing, 8);
}

TEST(MultiNetLearning, EvenParitySystemIsLearnedAtTheSecondFrame) {
  MultiNetLearning learning;
  FrameClassifier c(kTrackerProfile, learning);
  BurstCheckers checkers(kTrackerProfile, learning);
  const MultiNetScrambling evenParity{0x80, 0};
  const EncodedFrame a = encodeMultiNet({0, 5, 1, 20, 6, 100, 0}, evenParity);
  const EncodedFrame b = encodeMultiNet({1, 9, 2, 21, 7, 200, 1}, evenParity);
  EXPECT_EQ(c.classify(wordOf(a)) & 0xF0u, multiNetParity | multiNetNoMatch | multiNetNoMatchParity);
  EXPECT_EQ(learning.previousCrcDiff, 0x80);
  EXPECT_EQ(learning.crcXor, 0);
  EXPECT_EQ(c.classify(wordOf(b)) & 0xF0u, multiNetParity);  // no longer a no-match
  EXPECT_EQ(learning.crcXor, 0x80);
  LtrBurst burst;
  checkers.checkFrame(FrameFormat::multiNet, wordOf(b), burst);
  EXPECT_EQ(burst.parityError, 1);
  EXPECT_EQ(burst.crcError, 0);
  EXPECT_TRUE(checkers.acceptMultiNet(wordOf(b), burst));
  EXPECT_EQ(burst.parityError, 0);
  EXPECT_EQ(burst.channel, 9);
}

TEST(MultiNetLearning, SameCheckDifferenceTwiceBecomesTheCrcXor) {
  for (const DecoderProfile* profile : {&kTrackerProfile, &kBurstMonitorProfile}) {
    MultiNetLearning learning;
    FrameClassifier c(*profile, learning);
    // Both frames with the table's own bit 7 in bit 50 for the monitor's sake:
    // pick data whose parity bit agrees.
    int learned = 0;
    std::uint32_t previous = 0xFFFF;
    for (unsigned g = 0; g < 64 && learned == 0; ++g) {
      const EncodedFrame f = encodeMultiNet({0, 3, 3, g, 4, 5, 0}, {0x35, 0});
      const std::uint32_t flags = c.classify(wordOf(f));
      const std::uint32_t diff = learning.previousCrcDiff;
      if (diff == previous) {
        EXPECT_EQ(flags & multiNetNoMatch, 0u);
        EXPECT_EQ(learning.crcXor, diff);
        learned = 1;
      } else {
        EXPECT_NE(flags & multiNetNoMatch, 0u);
      }
      previous = diff;
    }
    EXPECT_EQ(learned, 1) << profile->name;
    EXPECT_EQ(learning.crcXor & 0x7F, 0x35) << profile->name;
  }
}

TEST(MultiNetLearning, ThreeRejectionsFlipTheParityBitOnce) {
  MultiNetLearning learning;
  BurstCheckers checkers(kTrackerProfile, learning);
  LtrBurst burst;
  const EncodedFrame even = encodeMultiNet({0, 1, 2, 3, 4, 5, 6}, {0x80, 0});
  for (int i = 1; i <= 3; ++i) {
    checkers.checkFrame(FrameFormat::multiNet, wordOf(even), burst);
    EXPECT_FALSE(checkers.acceptMultiNet(wordOf(even), burst));
    EXPECT_EQ(learning.crcXor, i < 3 ? 0 : 0x80) << i;
  }
  checkers.checkFrame(FrameFormat::multiNet, wordOf(even), burst);
  EXPECT_TRUE(checkers.acceptMultiNet(wordOf(even), burst));
  EXPECT_EQ(learning.multiNetRejects, 0u);
}

TEST(MultiNetLearning, RepeatedRejectDifferenceIsFoldedIn) {
  MultiNetLearning learning;
  BurstCheckers checkers(kTrackerProfile, learning);
  LtrBurst burst;
  const EncodedFrame f = encodeMultiNet({0, 1, 2, 3, 4, 5, 6}, {0x11, 0});
  for (int i = 1; i <= 3; ++i) {
    checkers.checkFrame(FrameFormat::multiNet, wordOf(f), burst);
    EXPECT_EQ(burst.crcError, 0x11);
    EXPECT_FALSE(checkers.acceptMultiNet(wordOf(f), burst));
  }
  EXPECT_EQ(learning.crcXor, 0x11);
  checkers.checkFrame(FrameFormat::multiNet, wordOf(f), burst);
  EXPECT_TRUE(checkers.acceptMultiNet(wordOf(f), burst));
}

TEST(MultiNetLearning, DataXorFromTwoIdleFramesDescramblesFields) {
  MultiNetLearning learning;
  learning.crcXor = 0;
  BurstCheckers checkers(kTrackerProfile, learning);
  LtrBurst burst;
  const MultiNetScrambling s{0, 0x5A};
  const EncodedFrame idle = encodeMultiNet({0, 12, 3, 255, 40, 8191, 0}, s);
  for (int i = 0; i < 2; ++i) {
    checkers.checkFrame(FrameFormat::multiNet, wordOf(idle), burst);
    ASSERT_TRUE(checkers.acceptMultiNet(wordOf(idle), burst));
    EXPECT_EQ(learning.dataXor, i == 0 ? 0u : repeatedByte(0x5A)) << i;
  }
  EXPECT_EQ(burst.channel, 12);
  EXPECT_EQ(burst.group, 255);
  EXPECT_EQ(burst.userId, 8191);
  const EncodedFrame call = encodeMultiNet({1, 700, 9, 17, 33, 1234, 5}, s);
  checkers.checkFrame(FrameFormat::multiNet, wordOf(call), burst);
  ASSERT_TRUE(checkers.acceptMultiNet(wordOf(call), burst));
  EXPECT_EQ(burst.leadBit, 1);
  EXPECT_EQ(burst.channel, 700);
  EXPECT_EQ(burst.home, 9);
  EXPECT_EQ(burst.group, 17);
  EXPECT_EQ(burst.free, 33);
  EXPECT_EQ(burst.userId, 1234);
  EXPECT_EQ(burst.tailField, 5);
  EXPECT_EQ(learning.dataXor, repeatedByte(0x5A));  // a call frame teaches nothing
}

// The classifier's check-XOR learning, frame by frame (tracker: bit 7 of a
// difference is the parity error). `sent` is the system's XOR of each frame.
TEST(MultiNetLearning, ClassifierSequence) {
  struct Step {
    std::uint8_t sent;
    bool noMatch;
    std::uint8_t crcXorAfter;
    std::uint16_t previousAfter;
  };
  const Step steps[] = {
      {0x00, false, 0x00, 0xFFFF},  // a clean frame teaches and remembers nothing
      {0x11, true, 0x00, 0x11},
      {0x22, true, 0x00, 0x22},
      {0x22, false, 0x22, 0x22},    // the same difference twice
      {0x22, false, 0x22, 0x22},    // equal to crcXor: nothing to learn, still remembered
      {0x00, false, 0x22, 0x22},
      {0x11, true, 0x22, 0x11},
      {0x91, true, 0x22, 0x91},     // parity too: 0x80 with the no-match
      {0x91, false, 0x91, 0x91},
  };
  MultiNetLearning learning;
  FrameClassifier c(kTrackerProfile, learning);
  int n = 0;
  for (const Step& step : steps) {
    const EncodedFrame f = encodeMultiNet({0, 1, 2, 3, 4, 5, 6}, {step.sent, 0});
    const std::uint32_t flags = c.classify(wordOf(f));
    EXPECT_EQ((flags & multiNetNoMatch) != 0, step.noMatch) << n;
    EXPECT_EQ((flags & multiNetNoMatchParity) != 0, step.noMatch && (step.sent & 0x80) != 0) << n;
    EXPECT_EQ(learning.crcXor, step.crcXorAfter) << n;
    EXPECT_EQ(learning.previousCrcDiff, step.previousAfter) << n;
    ++n;
  }
}

// The acceptance step's own learning over a run of frames.
TEST(MultiNetLearning, AcceptanceSequence) {
  struct Step {
    std::uint8_t sent;
    bool accepted;
    std::uint8_t crcXorAfter;
    std::uint32_t rejectsAfter;
  };
  const Step steps[] = {
      {0x11, false, 0x00, 1},
      {0x22, false, 0x00, 2},
      {0x11, false, 0x00, 3},  // third rejection, but not the previous difference
      {0x11, false, 0x11, 4},  // repeated: folded into crcXor
      {0x11, true, 0x11, 0},
      {0x91, false, 0x11, 1},  // parity now wrong as well
      {0x91, false, 0x11, 2},
      {0x91, false, 0x91, 3},  // third: bit 7 follows the parity, once
      {0x91, true, 0x91, 0},
      {0x00, false, 0x91, 1},
  };
  MultiNetLearning learning;
  BurstCheckers checkers(kTrackerProfile, learning);
  LtrBurst burst;
  int n = 0;
  for (const Step& step : steps) {
    const EncodedFrame f = encodeMultiNet({1, 2, 3, 4, 5, 6, 7}, {step.sent, 0});
    checkers.checkFrame(FrameFormat::multiNet, wordOf(f), burst);
    EXPECT_EQ(checkers.acceptMultiNet(wordOf(f), burst), step.accepted) << n;
    EXPECT_EQ(learning.crcXor, step.crcXorAfter) << n;
    EXPECT_EQ(learning.multiNetRejects, step.rejectsAfter) << n;
    if (step.accepted) {
      EXPECT_EQ(burst.crcError, 0) << n;
      EXPECT_EQ(burst.parityError, 0) << n;
    } else {
      EXPECT_EQ(burst.crcError, step.sent & 0x7F) << n;  // a rejected burst keeps its errors
      EXPECT_EQ(learning.previousRejectDiff, static_cast<std::uint32_t>(step.sent & 0x7F)) << n;
    }
    ++n;
  }
}

// The data XOR is taken only when two patterned frames in a row give the
// same candidate; frames without the pattern leave both values alone.
TEST(MultiNetLearning, DataXorNeedsTheSameCandidateTwice) {
  struct Step {
    std::uint8_t pattern;
    bool idle;  // group 255 and user 8191: the patterned frame
    std::uint8_t dataXorAfter;
  };
  const Step steps[] = {
      {0x5A, true, 0x00}, {0x3C, true, 0x00}, {0x5A, true, 0x00},
      {0x5A, false, 0x00},  // not patterned: the candidate stays 0x5A
      {0x5A, true, 0x5A}, {0x3C, true, 0x5A}, {0x3C, true, 0x3C},
  };
  MultiNetLearning learning;
  BurstCheckers checkers(kTrackerProfile, learning);
  LtrBurst burst;
  int n = 0;
  for (const Step& step : steps) {
    const MultiNetFields fields = step.idle ? MultiNetFields{0, 12, 3, 255, 40, 8191, 0}
                                            : MultiNetFields{1, 700, 9, 17, 33, 1234, 5};
    const EncodedFrame f = encodeMultiNet(fields, {0, step.pattern});
    checkers.checkFrame(FrameFormat::multiNet, wordOf(f), burst);
    ASSERT_TRUE(checkers.acceptMultiNet(wordOf(f), burst)) << n;
    EXPECT_EQ(learning.dataXor, repeatedByte(step.dataXorAfter)) << n;
    if (step.dataXorAfter == step.pattern) {
      EXPECT_EQ(burst.channel, static_cast<int>(fields.channel)) << n;
    }
    ++n;
  }
}

TEST(Checkers, PassportOddCountReportsEightBitDifference) {
  MultiNetLearning learning;
  BurstCheckers checkers(kTrackerProfile, learning);
  LtrBurst burst;
  const EncodedFrame pp = encodePassport({1, 100, 5, 777, 3, 200});
  checkers.checkFrame(FrameFormat::passport, wordOf(damaged(pp, Damage::parityBit)), burst);
  EXPECT_EQ(burst.parityError, 1);
  EXPECT_EQ(burst.crcError, 0x80);
  // Flipping the parity bit and bit 7's table entry back gives a zero 8-bit difference.
  checkers.checkFrame(FrameFormat::passport, wordOf(pp), burst);
  EXPECT_EQ(burst.parityError, 0);
  EXPECT_EQ(burst.crcError, 0);
}

TEST(Checkers, RegularComplementCountsAsGood) {
  MultiNetLearning learning;
  BurstCheckers checkers(kBurstMonitorProfile, learning);
  LtrBurst burst;
  checkers.checkFrame(FrameFormat::regular,
                      wordOf(damaged(encodeRegular({0, 4, 4, 200, 7}), Damage::invertChecksum)), burst);
  EXPECT_EQ(burst.crcError, 0);
  EXPECT_EQ(burst.crcInverted, 1);
  checkers.checkFrame(FrameFormat::regular, wordOf(damaged(encodeRegular({0, 4, 4, 200, 7}), Damage::dataBit)),
                      burst);
  EXPECT_EQ(burst.crcError, 1);
  EXPECT_EQ(burst.crcInverted, 0);
}

// Over-long feeds keep only the buffer's bits: 63 bits into Multi-Net store
// the first 58, and the checker starts clean after finishing.
TEST(Checkers, OverlongFeedKeepsBufferBitsOnly) {
  MultiNetLearning learning;
  BurstCheckers checkers(kTrackerProfile, learning);
  const EncodedFrame mn = encodeMultiNet({1, 1023, 31, 255, 1023, 8191, 7});
  LtrBurst burst;
  for (int i = 0; i < 58; ++i) checkers.checkMultiNet(mn.bit(i));
  for (int i = 0; i < 5; ++i) checkers.checkMultiNet(1);
  checkers.finishMultiNet(burst);
  EXPECT_EQ(burst.raw, mn.bits);
  EXPECT_EQ(burst.crcError, 0);
  EXPECT_EQ(burst.parityError, 0);
  for (int i = 0; i < 58; ++i) checkers.checkMultiNet(mn.bit(i));
  checkers.finishMultiNet(burst);
  EXPECT_EQ(burst.raw, mn.bits);
  EXPECT_EQ(burst.crcError, 0);
}

}  // namespace
}  // namespace ltr

namespace ltr {
namespace {

// The encoder's own predicate against the monitor's classifier.
TEST(Encoder, MonitorByteAgreementMatchesTheMonitorClassifier) {
  SeededRandom r(8);
  int agreeing = 0;
  for (int i = 0; i < 200; ++i) {
    const MultiNetScrambling s{static_cast<std::uint8_t>(r.next() & 0x7F), 0};
    const auto u = [&r](unsigned bits) { return static_cast<unsigned>(r.next() & ((1u << bits) - 1)); };
    const EncodedFrame f = encodeMultiNet({u(1), u(10), u(5), u(8), u(10), u(13), u(3)}, s);
    MultiNetLearning l;
    l.crcXor = s.crcXor;
    FrameClassifier(kBurstMonitorProfile, l).classify(wordOf(f));
    const bool agrees = monitorByteAgrees(f, s);
    agreeing += agrees;
    // Agreeing frames show the system's own XOR as the whole-byte difference.
    EXPECT_EQ(l.previousCrcDiff == 0xFFFF || l.previousCrcDiff == s.crcXor, agrees) << i;
  }
  EXPECT_GT(agreeing, 50);
  EXPECT_LT(agreeing, 150);
}

}  // namespace
}  // namespace ltr
