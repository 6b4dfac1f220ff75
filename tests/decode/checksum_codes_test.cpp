// The decoder's checksum tables against the codes they come from: entry by
// entry, and through the decoder's own checks on frames made from the
// rebuilt tables with one data bit set, so a wrong entry fails here.
#include <gtest/gtest.h>

#include <bit>
#include <span>
#include <vector>

#include "decode/burst_checkers.h"
#include "decode/checksum_tables.h"
#include "decode/classifier.h"
#include "tools/encode/check_codes.h"
#include "tools/encode/frame_encoder.h"

namespace ltr {
namespace {

using namespace classifierFlag;

struct Table {
  const char* name;
  std::span<const std::uint8_t> decoder;
  std::span<const std::uint8_t> rebuilt;
};

const Table kTables[] = {
    {"regular", regularTable, codes::kRegular},
    {"multinet monitor", multiNetTable, codes::kMultiNetMonitor},
    {"multinet tracker", multiNetTableLow7, codes::kMultiNetTracker},
    {"passport", passportTable, codes::kPassport},
};

TEST(ChecksumCodes, DecoderTablesEqualTheRebuiltOnes) {
  for (const Table& t : kTables) {
    ASSERT_EQ(t.decoder.size(), t.rebuilt.size()) << t.name;
    for (std::size_t i = 0; i < t.decoder.size(); ++i)
      EXPECT_EQ(t.decoder[i], t.rebuilt[i]) << t.name << " entry " << i;
  }
}

// Spot values written out by hand, so the rebuilt tables cannot drift
// together with the decoder's: first and last entry of each.
TEST(ChecksumCodes, RebuiltTablesStartAndEndOnKnownEntries) {
  EXPECT_EQ(codes::kRegular.front(), 0x38);
  EXPECT_EQ(codes::kRegular.back(), 0x43);
  EXPECT_EQ(codes::kMultiNetMonitor.front(), 0x96);
  EXPECT_EQ(codes::kMultiNetMonitor.back(), 0xC9);
  EXPECT_EQ(codes::kMultiNetTracker.front(), 0x16);
  EXPECT_EQ(codes::kPassport.front(), 0x6E);
  EXPECT_EQ(codes::kPassport.back(), 0x13);
}

// Data bit `i` alone with the check field the rebuilt table gives it.
EncodedFrame singleBitFrame(FrameFormat format, int i) {
  const auto at = [](int bitCount, int burstBit) { return 1ull << (bitCount - 1 - burstBit); };
  switch (format) {
    case FrameFormat::regular:
      return {format, at(kRegularBits, i) | codes::kRegular[static_cast<std::size_t>(i)], kRegularBits};
    case FrameFormat::multiNet: {
      const unsigned low = codes::kMultiNetTracker[static_cast<std::size_t>(i)];
      const unsigned top = (1 + std::popcount(low)) % 2 == 1 ? 0u : 0x80u;  // count odd
      return {format, at(kMultiNetBits, i) | top | low, kMultiNetBits};
    }
    case FrameFormat::passport:
      return {format, at(kPassportBits, i) | codes::kPassport[static_cast<std::size_t>(i)], kPassportBits};
  }
  return {};
}

struct Format {
  FrameFormat format;
  int dataBits;
  std::uint32_t wrongFlags;
};

const Format kFormats[] = {
    {FrameFormat::regular, 24, regularWrong | regularInverted},
    {FrameFormat::multiNet, 50, multiNetDiff | multiNetParity | multiNetNoMatch},
    {FrameFormat::passport, 51, passportWrong | passportParity},
};

TEST(ChecksumCodes, EveryDataBitAlonePassesTheDecodersChecks) {
  for (const DecoderProfile* profile : {&kTrackerProfile, &kBurstMonitorProfile}) {
    for (const Format& f : kFormats) {
      for (int i = 0; i < f.dataBits; ++i) {
        SCOPED_TRACE(::testing::Message() << profile->name << " format " << static_cast<int>(f.format)
                                          << " bit " << i);
        const EncodedFrame frame = singleBitFrame(f.format, i);
        MultiNetLearning learning;
        EXPECT_EQ(FrameClassifier(*profile, learning).classify(frame.frameWord()) & f.wrongFlags, 0u);
        BurstCheckers checkers(*profile, learning);
        LtrBurst burst;
        checkers.checkFrame(f.format, frame.frameWord(), burst);
        EXPECT_EQ(burst.crcError, 0);
        EXPECT_EQ(burst.parityError, 0);
      }
    }
  }
}

// What the test above relies on: a checker running on a table with one
// entry off by a bit no longer agrees with that entry's frame, and only
// with that one.
TEST(ChecksumCodes, OneWrongEntryIsCaughtAtItsOwnBit) {
  struct Row {
    FrameFormat format;
    std::span<const std::uint8_t> decoder;
    int bufferBits;
    unsigned compared;
  };
  const Row rows[] = {{FrameFormat::regular, regularTable, kRegularBits, 0x7F},
                      {FrameFormat::multiNet, multiNetTableLow7, kMultiNetBits, 0x7F},
                      {FrameFormat::passport, passportTable, kPassportBits, 0x7F}};
  const auto checksumDiff = [](const Row& r, const std::vector<std::uint8_t>& table, const EncodedFrame& frame) {
    BitSerialChecker c(r.bufferBits, table.data(), static_cast<int>(table.size()));
    for (int b = 0; b < frame.bitCount; ++b) c.take(frame.bit(b));
    return static_cast<unsigned>(c.stored() ^ c.checksum()) & r.compared;
  };
  for (const Row& r : rows) {
    const std::vector<std::uint8_t> good(r.decoder.begin(), r.decoder.end());
    for (std::size_t wrong = 0; wrong < good.size(); ++wrong) {
      std::vector<std::uint8_t> bad = good;
      bad[wrong] ^= 0x04;
      for (std::size_t i = 0; i < good.size(); ++i) {
        const EncodedFrame frame = singleBitFrame(r.format, static_cast<int>(i));
        ASSERT_EQ(checksumDiff(r, good, frame), 0u);
        EXPECT_EQ(checksumDiff(r, bad, frame) != 0, i == wrong)
            << "format " << static_cast<int>(r.format) << " entry " << wrong << " frame bit " << i;
      }
    }
  }
}

}  // namespace
}  // namespace ltr
