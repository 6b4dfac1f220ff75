// What frames found by two syncs say of a frame seen with one: its place on
// their grid, the formats the site sends, and the dotting a transmission
// ends with. And through the decoder: a site that changes format is
// followed at once, a site that mixes formats keeps every frame.
#include "decode/frame_evidence.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "decode/decoder.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/edge_synth.h"
#include "tools/encode/frame_encoder.h"

namespace ltr {
namespace {

constexpr std::uint64_t kSomeWord = 0x1234567812345678ull;  // far from dotting

void push(FrameEvidence& e, int bits, bool still = false) {
  for (int i = 0; i < bits; ++i) e.bitPushed(still);
}

TEST(FrameEvidence, AFreshDecoderTakesAnyFormatAnywhere) {
  FrameEvidence e;
  for (FrameFormat f : {FrameFormat::regular, FrameFormat::multiNet, FrameFormat::passport})
    EXPECT_TRUE(e.allowsSingleSync(f, kSomeWord)) << static_cast<int>(f);
}

TEST(FrameEvidence, ARegularSiteGivesItsGridAndItsFormat) {
  struct Row {
    const char* name;
    int bitsAfter;  // bits pushed since the last frame found by two syncs
    bool stillBetween;
    FrameFormat format;
    bool taken;
  };
  const Row rows[] = {
      {"next slot", 40, false, FrameFormat::regular, true},
      {"a slot later", 80, false, FrameFormat::regular, true},
      {"one bit late", 41, false, FrameFormat::regular, false},
      {"mid-frame", 57, false, FrameFormat::regular, false},
      {"passport, on the grid", 40, false, FrameFormat::passport, false},
      {"multinet, on the grid", 40, false, FrameFormat::multiNet, false},
      {"past the grid's four frames", 161, false, FrameFormat::regular, true},
      {"after a still line", 57, true, FrameFormat::regular, true},
      // The site's format outlives the grid: a new transmission, another format.
      {"passport after a still line", 57, true, FrameFormat::passport, false},
  };
  for (const Row& row : rows) {
    FrameEvidence e;
    e.twoSyncs(FrameFormat::regular, true, true);
    if (row.stillBetween) push(e, 1, true);
    push(e, row.bitsAfter - (row.stillBetween ? 1 : 0));
    EXPECT_EQ(e.allowsSingleSync(row.format, kSomeWord), row.taken) << row.name;
  }
}

TEST(FrameEvidence, RejectedFramesGiveTheGridButNotTheFormat) {
  FrameEvidence e;
  e.twoSyncs(FrameFormat::passport, false, true);
  push(e, 68);
  EXPECT_TRUE(e.allowsSingleSync(FrameFormat::passport, kSomeWord));
  push(e, 1);
  EXPECT_FALSE(e.allowsSingleSync(FrameFormat::passport, kSomeWord)) << "off the grid";
  push(e, 1, true);
  EXPECT_TRUE(e.allowsSingleSync(FrameFormat::regular, kSomeWord)) << "no format is the site's yet";
}

TEST(FrameEvidence, ANewFormatIsTheSitesAtItsFirstGoodFrameAndTheOldOneFades) {
  FrameEvidence e;
  e.twoSyncs(FrameFormat::regular, true, true);
  push(e, 1, true);
  e.twoSyncs(FrameFormat::passport, true, true);
  push(e, 1, true);
  EXPECT_TRUE(e.allowsSingleSync(FrameFormat::passport, kSomeWord));
  EXPECT_TRUE(e.allowsSingleSync(FrameFormat::regular, kSomeWord)) << "still among the site's formats";
  for (std::uint32_t i = 0; i < FrameEvidence::kFormatFrames; ++i) e.twoSyncs(FrameFormat::passport, true, true);
  push(e, 1, true);
  EXPECT_FALSE(e.allowsSingleSync(FrameFormat::regular, kSomeWord));
  EXPECT_FALSE(e.allowsSingleSync(FrameFormat::multiNet, kSomeWord));
}

TEST(FrameEvidence, DottingWithAFewMissesIsNoFrame) {
  const EncodedFrame dots = [] {
    EncodedFrame f;
    f.bitCount = kRegularBits;
    f.bits = 0x55555555u & 0x7FFFFFFFu;
    return f;
  }();
  EXPECT_TRUE(nearDotting(dots.frameWord(), FrameFormat::regular, 0));
  EXPECT_TRUE(nearDotting(flipBurstBit(flipBurstBit(dots, 3), 20).frameWord(), FrameFormat::regular, 2));
  EXPECT_FALSE(nearDotting(flipBurstBit(flipBurstBit(dots, 3), 20).frameWord(), FrameFormat::regular, 1));
  // The other phase, and a Passport frame's 59 bits.
  EXPECT_TRUE(nearDotting(0xAAAAAAAAAAAAAAAAull >> 1 << 1, FrameFormat::passport, 0));
  EXPECT_FALSE(nearDotting(encodeRegular({1, 3, 2, 10, 0}).frameWord(), FrameFormat::regular,
                           FrameEvidence::kDottingMissesRegular));
  FrameEvidence e;
  EXPECT_FALSE(e.allowsSingleSync(FrameFormat::regular, flipBurstBit(dots, 7).frameWord()));
}

// Through the decoder, as the burst monitor and the tracker see it.
struct Taken {
  int length;
  std::uint64_t bits;
};

class Listener {
 public:
  explicit Listener(const DecoderProfile& p) : decoder_(std::make_unique<Decoder>(p)) {
    decoder_->setBurstHandler([this](const CheckedBurst& b) {
      if (!b.good) return;
      const int n = b.frameLength == kRegularLength ? kRegularBits
                    : b.frameLength == kMultiNetLength ? kMultiNetBits
                                                       : kPassportBits;
      taken.push_back({b.frameLength, b.frameWord >> (63 - n)});
    });
  }
  // One transmission, keyed up `gapSeconds` after the last.
  void transmission(const BitStream& bits, double gapSeconds) {
    std::vector<EdgeSample> s = edgeSamplesForBits(bits, EdgeTiming{});
    s.front() = makeEdgeSample(edgeLevel(s.front()), static_cast<std::uint32_t>(gapSeconds * 1193182));
    for (EdgeSample w : s) decoder_->drainOne(w);
  }
  std::vector<Taken> taken;
  Decoder& decoder() { return *decoder_; }

 private:
  std::unique_ptr<Decoder> decoder_;
};

std::vector<EncodedFrame> regularFrames(int n, unsigned group) {
  std::vector<EncodedFrame> f;
  for (int i = 0; i < n; ++i) f.push_back(encodeRegular({1, 3, 2, group + static_cast<unsigned>(i), 5}));
  return f;
}

std::vector<EncodedFrame> passportFrames(int n) {
  std::vector<EncodedFrame> f;
  for (int i = 0; i < n; ++i) f.push_back(encodePassport({1, 300, 17, 4000 + static_cast<unsigned>(i), 2, 301}));
  return f;
}

// The frames taken of `length`, in order.
std::vector<std::uint64_t> ofLength(const std::vector<Taken>& t, int length) {
  std::vector<std::uint64_t> out;
  for (const Taken& x : t)
    if (x.length == length) out.push_back(x.bits);
  return out;
}

std::vector<std::uint64_t> bitsOf(const std::vector<EncodedFrame>& f) {
  std::vector<std::uint64_t> out;
  for (const EncodedFrame& x : f) out.push_back(x.bits);
  return out;
}

// A user points the monitor at a Passport site after a Regular one, with a
// second between or none (the receiver retuned within a carrier): every
// frame of the new site is taken, from its first.
TEST(FrameEvidenceDecoding, AChangeOfSiteIsFollowedFromTheNewSitesFirstFrame) {
  for (const DecoderProfile* p : {&kBurstMonitorProfile, &kTrackerProfile}) {
    for (double gap : {1.0, 0.0}) {
      Listener l(*p);
      const auto regular = regularFrames(20, 10);
      const auto passport = passportFrames(6);
      BitStream a = backToBack(regular, 24);
      if (gap == 0.0) {
        for (const EncodedFrame& f : passport) appendFrame(a, f);
        appendSync(a);
        appendDotting(a, kFrameTailBits);
        l.transmission(a, 1.0);
      } else {
        l.transmission(a, 1.0);
        l.transmission(backToBack(passport, 24), gap);
      }
      EXPECT_EQ(ofLength(l.taken, kRegularLength), bitsOf(regular)) << p->name << " gap " << gap;
      EXPECT_EQ(ofLength(l.taken, kPassportLength), bitsOf(passport)) << p->name << " gap " << gap;
      EXPECT_EQ(l.taken.size(), regular.size() + passport.size()) << p->name << " gap " << gap;
    }
  }
}

// Multi-Net data between a Regular site's frames: each frame, whatever its
// format, has the next one's sync behind it.
TEST(FrameEvidenceDecoding, ASiteThatMixesFormatsKeepsEveryFrame) {
  const EncodedFrame multiNet = encodeMultiNet({0, 102, 3, 20, 101, 1234, 0});
  auto regular = regularFrames(8, 40);
  std::vector<EncodedFrame> mixed(regular.begin(), regular.begin() + 4);
  mixed.push_back(multiNet);
  mixed.insert(mixed.end(), regular.begin() + 4, regular.end());
  Listener l(kBurstMonitorProfile);
  for (int t = 0; t < 3; ++t) l.transmission(backToBack(mixed, 24), 1.0);
  EXPECT_EQ(ofLength(l.taken, kMultiNetLength).size(), 3u);
  EXPECT_EQ(ofLength(l.taken, kRegularLength).size(), 3 * regular.size());
  EXPECT_EQ(l.taken.size(), 3 * mixed.size());
}

// A frame alone, with no sync behind it: on a site just heard sending
// Regular LTR, a lone Passport frame is not taken; once the Passport site
// has sent two frames back to back, its lone frames are.
TEST(FrameEvidenceDecoding, ALoneFrameOfANewFormatWaitsForTheSiteToSendItTwice) {
  Listener l(kBurstMonitorProfile);
  l.transmission(backToBack(regularFrames(4, 60), 24), 1.0);
  const auto lone = passportFrames(1);
  l.transmission(isolated(lone), 1.0);
  EXPECT_TRUE(ofLength(l.taken, kPassportLength).empty());
  const auto pair = passportFrames(2);
  BitStream two;
  appendDotting(two, 24);
  for (const EncodedFrame& f : pair) appendFrame(two, f);
  appendDotting(two, kFrameTailBits);  // the second has no sync behind it
  l.transmission(two, 1.0);
  l.transmission(isolated(lone), 1.0);
  EXPECT_EQ(ofLength(l.taken, kPassportLength), (std::vector<std::uint64_t>{pair[0].bits, pair[1].bits, lone[0].bits}));
}

// A key in the burst monitor says another signal comes: what the frames
// before showed of the last site no longer holds a lone frame back.
TEST(FrameEvidenceDecoding, AfterTheUsersKeyALoneFrameOfAnotherFormatIsTaken) {
  for (const bool key : {false, true}) {
    Listener l(kBurstMonitorProfile);
    l.transmission(backToBack(regularFrames(4, 60), 24), 1.0);
    if (key) l.decoder().huntAfresh();
    const auto lone = passportFrames(1);
    l.transmission(isolated(lone), 1.0);
    EXPECT_EQ(ofLength(l.taken, kPassportLength).size(), key ? 1u : 0u) << (key ? "after the key" : "no key");
  }
}

}  // namespace
}  // namespace ltr
