// EdgeSample words from encoded frames, through the whole chain, back to
// burst fields: every format, both programs, clock error and jitter, and
// the negative rows that must give nothing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "decode/decoder.h"
#include "tools/encode/edge_synth.h"
#include "tools/encode/seeded_random.h"

namespace ltr {
namespace {

struct Accepted {
  int length;
  LtrBurst burst;
};

std::vector<Accepted> decodeAll(const DecoderProfile& profile, const std::vector<EdgeSample>& words,
                                bool invert) {
  auto d = std::make_unique<Decoder>(profile);
  d->setSlicerInvert(invert);
  std::vector<Accepted> out;
  d->setBurstHandler([&](const CheckedBurst& b) {
    if (b.good) out.push_back({b.frameLength, b.burst});
  });
  for (EdgeSample s : words) d->drainOne(s);
  return out;
}

enum class Kind { regular, multiNet, passport };

struct Expected {
  std::vector<EncodedFrame> frames;
  std::vector<LtrBurst> fields;  // only the fields the format writes
};

Expected makeFrames(Kind kind, int count, std::uint64_t seed, MultiNetScrambling s = {}) {
  SeededRandom r(seed);
  Expected e;
  for (int i = 0; i < count; ++i) {
    LtrBurst b;
    auto u = [&r](unsigned bits) { return static_cast<unsigned>(r.next() & ((1u << bits) - 1)); };
    if (kind == Kind::regular) {
      const RegularFields f{u(1), u(5), u(5), u(8), u(5)};
      e.frames.push_back(encodeRegular(f));
      b.area = static_cast<int>(f.area), b.channel = static_cast<int>(f.channel);
      b.home = static_cast<int>(f.home), b.group = static_cast<int>(f.group);
      b.free = static_cast<int>(f.free);
    } else if (kind == Kind::multiNet) {
      // The first four are idle frames: two to learn the check XOR on, then
      // two accepted ones that teach the data XOR.
      const MultiNetFields f = i < 4 ? MultiNetFields{0, u(10), u(5), 255, u(10), 8191, 0}
                                     : MultiNetFields{u(1), u(10), u(5), u(8), u(10), u(13), u(3)};
      e.frames.push_back(encodeMultiNet(f, s));
      b.leadBit = static_cast<int>(f.leadBit), b.channel = static_cast<int>(f.channel);
      b.home = static_cast<int>(f.home), b.group = static_cast<int>(f.group);
      b.free = static_cast<int>(f.free), b.userId = static_cast<int>(f.userId);
      b.tailField = static_cast<int>(f.tailField);
    } else {
      const PassportFields f{u(2), u(11), u(7), u(16), u(4), u(11)};
      e.frames.push_back(encodePassport(f));
      b.area = static_cast<int>(f.dcc), b.channel = static_cast<int>(f.channel);
      b.site = static_cast<int>(f.site), b.group = static_cast<int>(f.id);
      b.messageType = static_cast<int>(f.messageType), b.free = static_cast<int>(f.free);
    }
    e.fields.push_back(b);
  }
  return e;
}

void expectFields(Kind kind, const LtrBurst& want, const LtrBurst& got, const std::string& where) {
  EXPECT_EQ(got.channel, want.channel) << where;
  EXPECT_EQ(got.group, want.group) << where;
  EXPECT_EQ(got.free, want.free) << where;
  if (kind == Kind::regular) {
    EXPECT_EQ(got.area, want.area) << where;
    EXPECT_EQ(got.home, want.home) << where;
  } else if (kind == Kind::multiNet) {
    EXPECT_EQ(got.leadBit, want.leadBit) << where;
    EXPECT_EQ(got.home, want.home) << where;
    EXPECT_EQ(got.userId, want.userId) << where;
    EXPECT_EQ(got.tailField, want.tailField) << where;
  } else {
    EXPECT_EQ(got.area, want.area) << where;
    EXPECT_EQ(got.site, want.site) << where;
    EXPECT_EQ(got.messageType, want.messageType) << where;
  }
  EXPECT_EQ(got.crcError, 0) << where;
  EXPECT_EQ(got.parityError, 0) << where;
}

struct TripRow {
  Kind kind;
  double ppm;
  double jitter;
  MultiNetScrambling scrambling;
  int firstGood;  // frames before this one may be spent on learning
};

const TripRow kTrips[] = {
    {Kind::regular, 0, 0, {}, 0},
    {Kind::regular, 300, 250, {}, 0},
    {Kind::regular, -300, 250, {}, 0},
    {Kind::passport, 0, 0, {}, 0},
    {Kind::passport, 400, 300, {}, 0},
    {Kind::passport, -400, 300, {}, 0},
    {Kind::multiNet, 0, 0, {}, 0},
    {Kind::multiNet, 300, 250, {}, 0},
    {Kind::multiNet, -300, 250, {}, 0},
    // Learned XORs: two frames for the check byte, one more for the data.
    {Kind::multiNet, 200, 200, {0x35, 0x5A}, 3},
    {Kind::multiNet, -200, 200, {0x80 | 0x11, 0xC3}, 3},
};

const char* kindName(Kind k) { return k == Kind::regular ? "regular" : k == Kind::multiNet ? "multinet" : "passport"; }

int lengthOf(Kind k) {
  return k == Kind::regular ? kRegularLength : k == Kind::multiNet ? kMultiNetLength : kPassportLength;
}

TEST(RoundTrip, BackToBackFramesDecodeToTheirFields) {
  for (const TripRow& row : kTrips) {
    for (const DecoderProfile* p : {&kTrackerProfile, &kBurstMonitorProfile}) {
      const Expected e = makeFrames(row.kind, 24, 7, row.scrambling);
      for (bool pinHigh : {false, true}) {
        EdgeTiming t;
        t.clockPpm = row.ppm;
        t.jitterCounts = row.jitter;
        t.seed = 11;
        t.pinHighForOne = pinHigh;
        const auto got = decodeAll(*p, edgeSamplesForBits(backToBack(e.frames), t), pinHigh);
        const std::string where = std::string(kindName(row.kind)) + " " + p->name + " ppm " +
                                  std::to_string(row.ppm) + (pinHigh ? " inverted" : "");
        // Every frame from firstGood on, in order, and nothing else.
        const std::size_t want = e.frames.size() - static_cast<std::size_t>(row.firstGood);
        ASSERT_GE(got.size(), want) << where;
        const std::size_t skip = got.size() - want;
        EXPECT_LE(skip, 1u) << where;  // one learning frame may already pass
        for (std::size_t i = 0; i < want; ++i) {
          EXPECT_EQ(got[skip + i].length, lengthOf(row.kind)) << where;
          expectFields(row.kind, e.fields[static_cast<std::size_t>(row.firstGood) + i],
                       got[skip + i].burst, where + " frame " + std::to_string(i));
        }
      }
    }
  }
}

TEST(RoundTrip, IsolatedFramesDecodeThroughTheSingleSyncFallBack) {
  const Kind kinds[] = {Kind::regular, Kind::passport};
  for (Kind kind : kinds) {
    const Expected e = makeFrames(kind, 10, 3);
    EdgeTiming t;
    t.clockPpm = 250;
    t.jitterCounts = 200;
    const auto got = decodeAll(kTrackerProfile, edgeSamplesForBits(isolated(e.frames), t), false);
    // The fall-back may take a frame as another format whose check happens to fit;
    // every frame taken as its own must carry its own fields.
    std::size_t own = 0;
    for (const Accepted& a : got)
      if (a.length == lengthOf(kind)) {
        ASSERT_LT(own, e.fields.size());
        expectFields(kind, e.fields[own], a.burst, kindName(kind));
        ++own;
      }
    EXPECT_GE(own, e.frames.size() - 1) << kindName(kind);
  }
}

struct NegativeRow {
  const char* name;
  Kind kind;
  Damage damage;
  bool damage_;
  bool wrongPolarity;
};

TEST(RoundTrip, DamagedChecksOrWrongPolarityGiveNoAcceptedFrame) {
  const NegativeRow rows[] = {
      {"regular check bit", Kind::regular, Damage::checkBit, true, false},
      {"regular data bit", Kind::regular, Damage::dataBit, true, false},
      {"passport check bit", Kind::passport, Damage::checkBit, true, false},
      {"passport parity", Kind::passport, Damage::parityBit, true, false},
      // A damage in the same place every time is a constant XOR, which Multi-Net
      // learning takes for the system's own; this one moves from frame to frame.
      {"multinet moving bit", Kind::multiNet, Damage::dataBit, true, false},
      {"regular polarity", Kind::regular, Damage::dataBit, false, true},
      {"passport polarity", Kind::passport, Damage::dataBit, false, true},
      {"multinet polarity", Kind::multiNet, Damage::dataBit, false, true},
  };
  for (const NegativeRow& row : rows) {
    Expected e = makeFrames(row.kind, 24, 5);
    if (row.damage_) {
      for (std::size_t i = 0; i < e.frames.size(); ++i) {
        EncodedFrame& f = e.frames[i];
        f = row.kind == Kind::multiNet ? flipBurstBit(f, static_cast<int>(2 * i + 1)) : damaged(f, row.damage);
      }
    }
    for (const DecoderProfile* p : {&kTrackerProfile, &kBurstMonitorProfile}) {
      EdgeTiming t;
      t.clockPpm = 150;
      t.jitterCounts = 150;
      const auto got = decodeAll(*p, edgeSamplesForBits(backToBack(e.frames), t), row.wrongPolarity);
      std::size_t sameFormat = 0;
      for (const Accepted& a : got) sameFormat += a.length == lengthOf(row.kind);
      EXPECT_EQ(sameFormat, 0u) << row.name << " " << p->name;
      EXPECT_LE(got.size(), 1u) << row.name << " " << p->name;  // stray fits of another format
    }
  }
}

}  // namespace
}  // namespace ltr
