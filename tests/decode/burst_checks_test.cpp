#include "decode/burst_checkers.h"

#include <gtest/gtest.h>

#include <bit>

#include "decode/checksum_tables.h"
#include "decode/classifier.h"
#include "tools/encode/frame_encoder.h"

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

// 1 bits among a Multi-Net frame's data bits 0-49.
int dataOnes(const EncodedFrame& multiNet) { return std::popcount(multiNet.bits >> 8); }

TEST(Classifier, FlagsOfEncodedFrames) {
  const EncodedFrame reg = encodeRegular({1, 3, 2, 10, 0});
  const EncodedFrame mn = encodeMultiNet({1, 500, 7, 33, 900, 4000, 5});
  const EncodedFrame mnOtherParity = encodeMultiNet({1, 500, 7, 33, 900, 4001, 5});
  ASSERT_NE(dataOnes(mn) & 1, dataOnes(mnOtherParity) & 1);
  const EncodedFrame pp = encodePassport({2, 2047, 99, 54321, 9, 1500});
  const std::uint32_t anyMultiNet = multiNetDiff | multiNetParity | multiNetNoMatch | multiNetNoMatchParity;
  const ClassifyRow rows[] = {
      {"regular good", reg, 0, regularWrong | regularInverted},
      {"regular inverted", damaged(reg, Damage::invertChecksum), regularInverted, regularWrong},
      {"regular data bit", damaged(reg, Damage::dataBit), regularWrong, 0},
      {"passport good", pp, 0, passportWrong | passportParity},
      {"passport check bit", damaged(pp, Damage::checkBit), passportWrong | passportParity, 0},
      {"passport parity bit", damaged(pp, Damage::parityBit), passportParity, passportWrong},
      {"multinet good", mn, 0, anyMultiNet},
      {"multinet good, other data parity", mnOtherParity, 0, anyMultiNet},
      {"multinet check bit", damaged(mn, Damage::checkBit), anyMultiNet, 0},
      {"multinet parity bit", damaged(mn, Damage::parityBit),
       multiNetParity | multiNetNoMatch | multiNetNoMatchParity, multiNetDiff},
      {"multinet data bit", damaged(mnOtherParity, Damage::dataBit), anyMultiNet, 0},
  };
  for (const DecoderProfile* profile : {&kTrackerProfile, &kBurstMonitorProfile}) {
    for (const ClassifyRow& row : rows) {
      MultiNetLearning learning;
      FrameClassifier c(*profile, learning);
      const std::uint32_t flags = c.classify(wordOf(row.frame));
      EXPECT_EQ(flags & row.mustSet, row.mustSet) << row.name << " " << profile->name;
      EXPECT_EQ(flags & row.mustClear, 0u) << row.name << " " << profile->name;
    }
  }
}

// A system's check XOR is one value whatever its data: the classifier takes
// it at the second frame and every later frame passes both checks, with the
// data's parity odd or even.
TEST(MultiNetLearning, ScrambledSystemSettlesWhateverItsDataParity) {
  for (const DecoderProfile* profile : {&kTrackerProfile, &kBurstMonitorProfile}) {
    SCOPED_TRACE(profile->name);
    MultiNetLearning learning;
    FrameClassifier c(*profile, learning);
    BurstCheckers checkers(learning);
    const MultiNetScrambling s{0x13, 0xA5};
    int parities[2] = {0, 0};
    for (unsigned u = 0; u < 12; ++u) {
      const EncodedFrame f = encodeMultiNet({0, 100 + u, 3, 20 + u, 101, 1000 + 7 * u, 0}, s);
      ++parities[dataOnes(f) & 1];
      const std::uint32_t flags = c.classify(wordOf(f));
      EXPECT_EQ((flags & multiNetNoMatch) != 0, u == 0) << u;
      EXPECT_EQ(flags & multiNetParity, 0u) << u;
      EXPECT_EQ(learning.crcXor, u == 0 ? 0 : 0x13) << u;
      LtrBurst burst;
      checkers.checkFrame(FrameFormat::multiNet, wordOf(f), burst);
      EXPECT_EQ(burst.crcError, 0x13) << u;
      EXPECT_EQ(burst.parityError, 0) << u;
      EXPECT_EQ(checkers.acceptMultiNet(wordOf(f), burst), u != 0) << u;
    }
    EXPECT_GT(parities[0], 2);
    EXPECT_GT(parities[1], 2);
  }
}

TEST(MultiNetLearning, EvenParitySystemIsLearnedAtTheSecondFrame) {
  MultiNetLearning learning;
  FrameClassifier c(kTrackerProfile, learning);
  BurstCheckers checkers(learning);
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

TEST(MultiNetLearning, ThreeRejectionsFlipTheParityBitOnce) {
  MultiNetLearning learning;
  BurstCheckers checkers(learning);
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
  BurstCheckers checkers(learning);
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
  BurstCheckers checkers(learning);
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

// Clean frames (difference 0) between two equal differences: the monitor
// counts them as frames in between and learns 0 back from two in a row; the
// tracker passes over them.
TEST(MultiNetLearning, CleanFramesTakePartByProfile) {
  struct Step {
    bool clean;
    bool monitorNoMatch;
    std::uint8_t monitorCrcXor;
    bool trackerNoMatch;
    std::uint8_t trackerCrcXor;
  };
  const Step steps[] = {
      {false, true, 0x00, true, 0x00},
      {true, false, 0x00, false, 0x00},
      {false, true, 0x00, false, 0x21},  // the tracker's two in a row
      {true, false, 0x00, false, 0x21},
      {false, true, 0x00, false, 0x21},
      {false, false, 0x21, false, 0x21},  // the monitor's two in a row
      {true, false, 0x21, false, 0x21},   // clean is never a no-match
      {true, false, 0x00, false, 0x21},   // and two of them are learned back
  };
  for (const DecoderProfile* p : {&kBurstMonitorProfile, &kTrackerProfile}) {
    const bool monitor = p == &kBurstMonitorProfile;
    MultiNetLearning learning;
    FrameClassifier c(*p, learning);
    int n = 0;
    for (const Step& step : steps) {
      const std::uint8_t sent = step.clean ? 0x00 : 0x21;
      const std::uint32_t flags = c.classify(wordOf(encodeMultiNet({0, 1, 2, 3, 4, 5, 6}, {sent, 0})));
      EXPECT_EQ((flags & multiNetNoMatch) != 0, monitor ? step.monitorNoMatch : step.trackerNoMatch)
          << p->name << " " << n;
      EXPECT_EQ(learning.crcXor, monitor ? step.monitorCrcXor : step.trackerCrcXor) << p->name << " " << n;
      ++n;
    }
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
      {0x91, false, 0x11, 3},  // a proven difference outlasts a short run
      {0x91, false, 0x11, 4},
      {0x91, false, 0x11, 5},
      {0x91, false, 0x91, 6},  // then bit 7 follows the parity, once
      {0x91, true, 0x91, 0},
      {0x00, false, 0x91, 1},
  };
  MultiNetLearning learning;
  BurstCheckers checkers(learning);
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
  BurstCheckers checkers(learning);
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

// What the line gives after a sync, as frame words (burst bit 0 at word
// bit 62), the five bits below a frame's own from the next stretch.
constexpr std::uint64_t kDottingAfterSync = 0x5555555555555555ull;
// A transmission's end: sync, the slicer's pin parked at 1 with one glitch.
constexpr std::uint64_t kParkedAfterSync = (0x3feffffffffffffull << 5) | 0x15;

TEST(LineLike, TheLinesPatternsAndNotASitesFrames) {
  struct Row {
    const char* name;
    std::uint64_t word;
    bool lineLike;
  };
  const Row rows[] = {
      {"dotting", kDottingAfterSync, true},
      {"parked with a glitch", kParkedAfterSync, true},
      {"parked at 0", 0x000000000000001Full, true},
      {"dotting with 2 bits wrong", kDottingAfterSync ^ (0x3ull << 20), true},
      {"dotting with 3 bits wrong", kDottingAfterSync ^ (0x7ull << 20), false},
      {"frame of small values", wordOf(encodeMultiNet({0, 1, 2, 3, 4, 5, 6})), false},
      {"idle frame", wordOf(encodeMultiNet({0, 12, 3, 255, 40, 8191, 0})), false},
      {"scrambled idle frame", wordOf(encodeMultiNet({0, 12, 3, 255, 40, 8191, 0}, {0x21, 0x55})), false},
      {"call frame", wordOf(encodeMultiNet({1, 700, 9, 17, 33, 1234, 5})), false},
      // Its check byte keeps even a frame with every field at its top apart.
      {"every field all ones", wordOf(encodeMultiNet({1, 1023, 31, 255, 1023, 8191, 7})), false},
  };
  for (const Row& r : rows) EXPECT_EQ(looksLikeTheLine(r.word), r.lineLike) << r.name;
  // A busy site's frames, random fields, with and without scrambling.
  std::uint64_t x = 88172645463325252ull;
  auto next = [&x](unsigned range) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return static_cast<unsigned>(x % range);
  };
  int lineLike = 0;
  for (int i = 0; i < 20000; ++i) {
    const MultiNetFields f{next(2), 1 + next(1000), 1 + next(30), 1 + next(254), 1 + next(1000), 1 + next(8190), next(8)};
    const MultiNetScrambling sc{static_cast<std::uint8_t>(next(256)), static_cast<std::uint8_t>(next(256))};
    lineLike += looksLikeTheLine(wordOf(encodeMultiNet(f, sc))) ? 1 : 0;
  }
  EXPECT_EQ(lineLike, 0);
}

// Transmissions of a Regular LTR site each end in a sync and a dotting tail
// that the carrier drop parks: the same word at every end. Its recurring
// difference must not become the check XOR, or every later end would be
// taken for a Multi-Net burst; nor may its rejections fold it in, nor may it
// pass under an XOR that matches it. A Multi-Net site among such ends is
// learned as before.
TEST(MultiNetLearning, TheLinesPatternsTeachNothing) {
  for (const DecoderProfile* p : {&kBurstMonitorProfile, &kTrackerProfile}) {
    for (const std::uint64_t line : {kDottingAfterSync, kParkedAfterSync}) {
      MultiNetLearning learning;
      FrameClassifier c(*p, learning);
      BurstCheckers checkers(learning);
      LtrBurst burst;
      for (int i = 0; i < 6; ++i) {
        const std::uint32_t flags = c.classify(line);
        EXPECT_NE(flags & multiNetNoMatch, 0u) << p->name << " " << std::hex << line << " " << i;
        checkers.checkFrame(FrameFormat::multiNet, line, burst);
        EXPECT_FALSE(checkers.acceptMultiNet(line, burst)) << p->name << " " << std::hex << line << " " << i;
      }
      EXPECT_EQ(learning.crcXor, 0u) << p->name;
      EXPECT_EQ(learning.dataXor, 0u) << p->name;
      EXPECT_EQ(learning.multiNetRejects, 0u) << p->name;
      // Nor does it pass where its own difference is the check XOR.
      learning.crcXor = static_cast<std::uint8_t>(burst.crcError | (burst.parityError << 7));
      EXPECT_NE(c.classify(line) & multiNetNoMatch, 0u) << p->name << " " << std::hex << line;
      checkers.checkFrame(FrameFormat::multiNet, line, burst);
      EXPECT_FALSE(checkers.acceptMultiNet(line, burst)) << p->name << " " << std::hex << line;
      learning.crcXor = 0;
      // A scrambled site's frames, a line's word between them.
      const MultiNetScrambling s{0x21, 0x5A};
      const EncodedFrame idle = encodeMultiNet({0, 12, 3, 255, 40, 8191, 0}, s);
      for (int i = 0; i < 2; ++i) {
        c.classify(wordOf(idle));
        c.classify(line);
      }
      EXPECT_EQ(learning.crcXor, 0x21u) << p->name << " " << std::hex << line;
      for (int i = 0; i < 3; ++i) {
        checkers.checkFrame(FrameFormat::multiNet, wordOf(idle), burst);
        EXPECT_TRUE(checkers.acceptMultiNet(wordOf(idle), burst)) << p->name << " " << i;
        checkers.checkFrame(FrameFormat::multiNet, line, burst);
        checkers.acceptMultiNet(line, burst);
      }
      EXPECT_EQ(learning.dataXor, repeatedByte(0x5A)) << p->name << " " << std::hex << line;
    }
  }
}

TEST(Checkers, PassportOddCountReportsEightBitDifference) {
  MultiNetLearning learning;
  BurstCheckers checkers(learning);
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
  BurstCheckers checkers(learning);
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
  BurstCheckers checkers(learning);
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
