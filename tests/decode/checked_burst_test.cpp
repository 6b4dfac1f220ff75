// The decoder's hand-over: one checked record per frame, the format a caller
// forces, and the answer the framer gets.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "decode/decoder.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/frame_encoder.h"

namespace ltr {
namespace {

void push(Decoder& d, const BitStream& bits) {
  for (std::uint8_t b : bits) d.framer().pushBit(b);
}

TEST(CheckedBurst, ForcedFormatIsUsedForTheCheckAndStaysInTheFramer) {
  auto d = std::make_unique<Decoder>(kTrackerProfile);
  std::vector<int> asked;
  std::vector<CheckedBurst> seen;
  d->setBurstHandler([&](const CheckedBurst& b) { seen.push_back(b); },
                     [&](int length) {
                       asked.push_back(length);
                       return kPassportLength;
                     });
  const EncodedFrame regular = encodeRegular({1, 3, 3, 40, 5});
  push(*d, backToBack({regular, regular}));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(asked.front(), kRegularLength);  // what the framer found
  EXPECT_EQ(seen.front().format, FrameFormat::passport);
  EXPECT_EQ(seen.front().frameLength, kPassportLength);
  EXPECT_EQ(seen.front().burst.frameState, 1);  // the framer's lock is left alone
  EXPECT_EQ(d->frameLength(), kPassportLength);
  // A Regular frame read as Passport fails its check.
  EXPECT_FALSE(seen.front().good);
  EXPECT_NE(seen.front().framerAnswer, 0);

  // A chooser that keeps the length changes nothing.
  auto keep = std::make_unique<Decoder>(kTrackerProfile);
  std::vector<CheckedBurst> kept;
  keep->setBurstHandler([&](const CheckedBurst& b) { kept.push_back(b); }, [](int length) { return length; });
  push(*keep, backToBack({regular, regular}));
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.front().format, FrameFormat::regular);
  EXPECT_TRUE(kept.front().good);
  EXPECT_EQ(kept.front().burst.group, 40);
}

// A Regular LTR site's transmissions, each ending in a sync and its dotting
// tail, then the pin parked by the carrier drop: the same word after a sync
// at every end. With a check XOR that the site's own frames taught by chance
// equal to that word's difference, every end came out as a Multi-Net burst
// that was never sent.
TEST(CheckedBurst, TransmissionEndsAreNoMultiNetBursts) {
  BitStream end;
  appendSync(end);
  appendDotting(end, 58);
  std::uint64_t endWord = 0;
  for (std::uint8_t b : end) endWord = (endWord << 1) | b;
  endWord <<= 5;
  for (const DecoderProfile* p : {&kBurstMonitorProfile, &kTrackerProfile}) {
    for (const std::uint8_t parked : {std::uint8_t{1}, std::uint8_t{0}}) {
      auto d = std::make_unique<Decoder>(*p);
      LtrBurst probe;
      BurstCheckers(d->learning()).checkFrame(FrameFormat::multiNet, endWord, probe);
      const auto endDiff = static_cast<std::uint8_t>(probe.crcError | (probe.parityError << 7));
      d->learning().crcXor = endDiff;
      d->learning().previousCrcDiff = endDiff;
      int regular = 0, other = 0;
      d->setBurstHandler([&](const CheckedBurst& b) {
        if (b.good) (b.format == FrameFormat::regular ? regular : other) += 1;
      });
      for (unsigned t = 0; t < 20; ++t) {
        const EncodedFrame f = encodeRegular({1, 1 + t % 5, 3, 10 + t, 2});
        BitStream bits = backToBack({f, f}, 24);
        bits.insert(bits.end(), 120, parked);
        push(*d, bits);
      }
      EXPECT_EQ(regular, 40) << p->name << " parked at " << int(parked);
      EXPECT_EQ(other, 0) << p->name << " parked at " << int(parked);
    }
  }
}

// A site without a check XOR, its XOR of 0 proven on its frames; then two
// frames damaged alike (the slicer errs alike on alike bits), whose one
// difference repeats: it is no new XOR, and neither passes as good.
TEST(CheckedBurst, TheSameDamageTwiceTeachesNoNewCheckXor) {
  const EncodedFrame clean = encodeMultiNet({0, 200, 3, 20, 201, 400, 0});
  const EncodedFrame hurt = flipBurstBit(encodeMultiNet({0, 210, 3, 21, 201, 401, 0}), 30);
  const EncodedFrame hurtToo = flipBurstBit(encodeMultiNet({0, 220, 3, 22, 201, 402, 0}), 30);
  Decoder d(kBurstMonitorProfile);
  std::vector<CheckedBurst> seen;
  d.setBurstHandler([&](const CheckedBurst& b) { seen.push_back(b); });
  push(d, backToBack({clean, clean, clean, hurt, hurtToo, clean, clean}));
  ASSERT_EQ(seen.size(), 7u);
  const bool good[] = {true, true, true, false, false, true, true};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].good, good[i]) << i;
    EXPECT_EQ(seen[i].crcXor, 0) << i;
  }
}

TEST(CheckedBurst, VerdictAndFramerAnswer) {
  const EncodedFrame regular = encodeRegular({1, 4, 4, 33, 7});
  const EncodedFrame passport = encodePassport({1, 84, 17, 2016, 0, 85});
  const EncodedFrame multiNet = encodeMultiNet({0, 200, 3, 20, 201, 400, 0});
  struct Row {
    const char* name;
    EncodedFrame frame;
    std::uint8_t presetCrcXor;
    bool good;
    bool answerIsCrcError;  // else 1 when bad
  };
  const Row rows[] = {
      {"good Regular", regular, 0, true, false},
      {"inverted checksum is good", damaged(regular, Damage::invertChecksum), 0, true, false},
      {"bad Regular", damaged(regular, Damage::checkBit), 0, false, true},
      {"good Passport", passport, 0, true, false},
      {"bad Passport parity", damaged(passport, Damage::parityBit), 0, false, true},
      {"good Multi-Net", multiNet, 0, true, false},
      // The learned check XOR rejects an unscrambled frame whose own
      // difference is 0: it must not read good to the framer.
      {"rejected Multi-Net, difference 0", multiNet, 0x13, false, false},
  };
  for (const Row& row : rows) {
    Decoder d(kBurstMonitorProfile);
    d.learning().crcXor = row.presetCrcXor;
    const CheckedBurst& c = d.checkFrame(row.frame.frameWord(), frameLengthOf(row.frame.format));
    EXPECT_EQ(c.format, row.frame.format) << row.name;
    EXPECT_EQ(c.frameWord, row.frame.frameWord()) << row.name;
    EXPECT_EQ(c.good, row.good) << row.name;
    if (row.good) {
      EXPECT_EQ(c.framerAnswer, 0) << row.name;
      continue;
    }
    EXPECT_NE(c.framerAnswer, 0) << row.name;
    EXPECT_EQ(c.framerAnswer, row.answerIsCrcError ? c.burst.crcError : 1) << row.name;
  }
  // As the handlers read a length: anything but 40 and 67 is Passport.
  Decoder d(kTrackerProfile);
  for (int length : {0, -1, 1000}) {
    const CheckedBurst& c = d.checkFrame(passport.frameWord(), length);
    EXPECT_EQ(c.format, FrameFormat::passport) << length;
    EXPECT_EQ(c.frameLength, kPassportLength) << length;
    EXPECT_TRUE(c.good) << length;
  }
}

// The framer's bad-run count follows the decoder's answer, not the handler's.
TEST(CheckedBurst, RejectedMultiNetWithZeroDifferenceCountsBadInTheFramer) {
  Decoder d(kBurstMonitorProfile);
  d.learning().crcXor = 0x13;
  int handed = 0;
  d.setBurstHandler([&](const CheckedBurst& b) {
    ++handed;
    EXPECT_EQ(b.burst.crcError, 0);
  });
  const EncodedFrame f = encodeMultiNet({0, 200, 3, 20, 201, 400, 0});
  push(d, backToBack({f, f}));
  ASSERT_GE(handed, 1);
  EXPECT_EQ(d.badRun(), handed);
}

// The tracker answers with the difference alone: the same rejected burst
// leaves its lock and bad-run count alone.
TEST(CheckedBurst, TrackerAnswersARejectedMultiNetWithItsDifference) {
  Decoder d(kTrackerProfile);
  d.learning().crcXor = 0x13;
  const EncodedFrame f = encodeMultiNet({0, 200, 3, 20, 201, 400, 0});
  const CheckedBurst& c = d.checkFrame(f.frameWord(), kMultiNetLength);
  EXPECT_FALSE(c.good);
  EXPECT_EQ(c.burst.crcError, 0);
  EXPECT_EQ(c.framerAnswer, 0);
  const EncodedFrame bad = damaged(encodeRegular({0, 3, 3, 20, 4}), Damage::checkBit);
  const CheckedBurst& r = d.checkFrame(bad.frameWord(), kRegularLength);
  EXPECT_NE(r.burst.crcError, 0);
  EXPECT_EQ(r.framerAnswer, r.burst.crcError);
}

TEST(CheckedBurst, MultiNetRecordCarriesTheLearningOfItsTime) {
  const MultiNetScrambling s{0x13, 0x5A};
  Decoder d(kTrackerProfile);
  d.learning().crcXor = 0x13;
  d.learning().dataXor = 0x5A5A5A5A5A5A5A5Aull;
  const EncodedFrame f = encodeMultiNet({0, 563, 14, 180, 327, 6746, 0}, s);
  const CheckedBurst& c = d.checkFrame(f.frameWord(), kMultiNetLength);
  ASSERT_TRUE(c.good);
  EXPECT_EQ(c.dataXor, 0x5A5A5A5A5A5A5A5Aull);
  EXPECT_EQ(c.crcXor, 0x13);
  EXPECT_EQ(c.descrambledWord, f.frameWord() ^ c.dataXor);
  EXPECT_EQ(c.burst.channel, 563);
  EXPECT_EQ(c.burst.userId, 6746);
}

// One train through each program's framer and checks: a system with a check
// and data XOR (its data's parity odd and even), a damaged frame, then a
// system without a check XOR. A check XOR proven on its frames outlasts two
// failures in a row in both programs: at a weak signal a difference that
// repeats so soon is more likely the same damage twice than a new system.
TEST(CheckedBurst, MultiNetTrainByProfile) {
  const MultiNetScrambling a{0x13, 0xA5};
  const EncodedFrame call = encodeMultiNet({0, 563, 14, 77, 327, 2345, 0}, a);
  const EncodedFrame otherParity = encodeMultiNet({0, 563, 14, 77, 327, 2344, 0}, a);
  ASSERT_NE(std::popcount(call.bits >> 8) & 1, std::popcount(otherParity.bits >> 8) & 1);
  const EncodedFrame idle = encodeMultiNet({0, 12, 3, 255, 40, 8191, 0}, a);
  const EncodedFrame plain = encodeMultiNet({0, 200, 3, 20, 201, 400, 0});
  struct Step {
    EncodedFrame frame;
    bool monitorGood;
    std::uint8_t monitorCrcXor;
    bool trackerGood;
    std::uint8_t trackerCrcXor;
  };
  const Step steps[] = {
      {call, false, 0x00, false, 0x00},         // found while hunting: not classified
      {otherParity, false, 0x00, false, 0x00},  // first difference seen
      {idle, true, 0x13, true, 0x13},           // the same difference again
      {idle, true, 0x13, true, 0x13},           // data XOR learned here
      {call, true, 0x13, true, 0x13},
      {otherParity, true, 0x13, true, 0x13},
      {damaged(call, Damage::parityBit), false, 0x13, false, 0x13},
      {call, true, 0x13, true, 0x13},
      {plain, false, 0x13, false, 0x13},
      {plain, false, 0x13, false, 0x13},
  };
  std::vector<EncodedFrame> frames;
  for (const Step& s : steps) frames.push_back(s.frame);
  for (const DecoderProfile* p : {&kBurstMonitorProfile, &kTrackerProfile}) {
    SCOPED_TRACE(p->name);
    const bool monitor = p == &kBurstMonitorProfile;
    Decoder d(*p);
    std::vector<CheckedBurst> seen;
    d.setBurstHandler([&](const CheckedBurst& b) { seen.push_back(b); });
    push(d, backToBack(frames));
    ASSERT_EQ(seen.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(seen[i].good, monitor ? steps[i].monitorGood : steps[i].trackerGood) << i;
      EXPECT_EQ(seen[i].crcXor, monitor ? steps[i].monitorCrcXor : steps[i].trackerCrcXor) << i;
      EXPECT_EQ(seen[i].burst.frameState, 2) << i;  // the lock holds throughout
    }
    EXPECT_EQ(seen[3].dataXor, repeatedByte(0xA5));
    EXPECT_EQ(seen[7].dataXor, repeatedByte(0xA5));
    EXPECT_EQ(seen[5].burst.channel, 563);
    EXPECT_EQ(seen[5].burst.userId, 2344);
    EXPECT_EQ(seen[6].burst.parityError, 1);
    EXPECT_EQ(seen[6].burst.crcError, 0x13);
  }
}

// The monitor forgets the Multi-Net learning at every Passport frame; the
// tracker keeps it.
TEST(CheckedBurst, PassportFrameClearsTheXorsByProfile) {
  const EncodedFrame passport = encodePassport({1, 84, 17, 2016, 0, 85});
  for (const DecoderProfile* p : {&kBurstMonitorProfile, &kTrackerProfile}) {
    Decoder d(*p);
    d.learning().crcXor = 0x13;
    d.learning().dataXor = 0x5A5A5A5A5A5A5A5Aull;
    const CheckedBurst& c = d.checkFrame(passport.frameWord(), kPassportLength);
    const bool clears = p == &kBurstMonitorProfile;
    EXPECT_EQ(d.crcXor(), clears ? 0 : 0x13) << p->name;
    EXPECT_EQ(c.dataXor, clears ? 0 : 0x5A5A5A5A5A5A5A5Aull) << p->name;
    EXPECT_TRUE(c.good) << p->name;
  }
}

}  // namespace
}  // namespace ltr
