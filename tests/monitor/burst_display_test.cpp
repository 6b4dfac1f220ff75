// The burst display's log lines, rows and event window for each protocol.
#include "tests/monitor/display_fixture.h"

#include <bit>

namespace ltr {
namespace {

std::string pad30(const std::string& s) { return s.size() >= 30 ? s : s + std::string(30 - s.size(), ' '); }

using RegularDisplay = DisplayFixture;

TEST_F(RegularDisplay, LogPiecesByGroup) {
  struct Case {
    RegularFields f;
    const char* text;
  };
  const Case cases[] = {
      {{1, 4, 4, 33, 7}, "Area:1  Ch  7 Free  Ch  4 Active -> User: 1-4-33"},
      {{0, 6, 6, 253, 2}, "Area:0  Ch  2 Free  Ch  6 Active -> CW ID (253)"},
      {{0, 6, 6, 254, 2}, "Area:0  Ch  2 Free  Ch  6 Active -> LTR-Net CW ID (254)"},
      {{1, 5, 5, 255, 5}, "Area:1  Ch  5 Free  Ch  5 Idle"},
      {{1, 3, 3, 255, 7}, "Area:1  Ch  7 Free  Ch  3 Group Unkey"},
      {{1, 31, 3, 120, 4}, "Area:1  (Extended) Ch  4 Unkey -> User: 1-3-120"},
      {{1, 31, 3, 253, 4}, "Area:1  (Extended) Ch  4 Unkey -> CW ID"},
      {{1, 25, 2, 17, 9}, "Area:1  (Unknown) C:25 H:2 G: 17 F: 9"},
      {{1, 3, 4, 255, 7}, "Area:1  (Unknown) C: 3 H:4 G:255 F: 7"},
  };
  for (const auto& c : cases) {
    const EncodedFrame f = encodeRegular(c.f);
    char raw[16];
    std::snprintf(raw, sizeof raw, "%08llx ", static_cast<unsigned long long>(f.bits));
    EXPECT_EQ(feed(f), raw + pad30(c.text) + "\n") << c.text;
  }
}

TEST_F(RegularDisplay, BadAndInvertedChecksums) {
  const EncodedFrame good = encodeRegular({1, 4, 4, 33, 7});
  const std::string bad = feed(damaged(good, Damage::checkBit));
  EXPECT_NE(bad.find("*badcrc " + std::string(30, ' ') + "\n"), std::string::npos) << bad;
  EXPECT_EQ(trimmed(row(6)), "");  // nothing drawn
  EXPECT_NE(feed(damaged(good, Damage::invertChecksum)).find("*revcrc Area:1  Ch  7 Free"), std::string::npos);
}

TEST_F(RegularDisplay, IdleDrawsOneFreeRowAndUnkeyTwo) {
  feed(encodeRegular({1, 5, 5, 255, 5}));
  EXPECT_EQ(trimmed(row(7)), "    5: Free");
  EXPECT_EQ(screen_->colorAt(7, 1), 2);  // quiet
  EXPECT_EQ(display_.rows.rowShown[5], RowTable::kShownFree);
  for (int r = 2; r <= 32; ++r) {
    if (r == 7) continue;
    EXPECT_EQ(trimmed(row(r)), "") << r;
  }
  feed(encodeRegular({1, 3, 3, 255, 7}));
  EXPECT_EQ(trimmed(row(5)), "    3: Free");
  EXPECT_EQ(trimmed(row(9)), "    7: Free");
}

TEST_F(RegularDisplay, CallRowAndFreeChannelZeroStopsAgeing) {
  feed(encodeRegular({1, 2, 2, 40, 5}));
  feed(encodeRegular({1, 3, 3, 41, 5}));
  ASSERT_EQ(slotAge(2), 8);
  feed(encodeRegular({1, 4, 4, 42, 0}));
  EXPECT_EQ(trimmed(row(6)), "    4: 1-4-42");
  EXPECT_EQ(screen_->colorAt(6, 1), 10);  // active
  EXPECT_EQ(slotAge(2), 0);
  EXPECT_EQ(slotAge(3), 0);
  EXPECT_EQ(slotAge(5), 0);
  EXPECT_EQ(slotAge(4), 8);
}

TEST_F(RegularDisplay, IdenticalBurstOnlyRefreshesAgeOtherGroupRedraws) {
  feed(encodeRegular({1, 4, 4, 42, 4}));
  screen_->setTextPosition(6, 1);
  screen_->outChars("#", 1);  // marks whether the row is written again
  display_.rows.rowAge[4] = 1;
  display_.rows.activeRows = 3;
  feed(encodeRegular({1, 4, 4, 42, 4}));
  EXPECT_EQ(row(6, 1, 1), "#");
  EXPECT_EQ(slotAge(4), 11);
  feed(encodeRegular({1, 4, 4, 43, 4}));
  EXPECT_EQ(trimmed(row(6)), "    4: 1-4-43");
}

TEST_F(RegularDisplay, EventWindowScrollsAndAreaSummary) {
  feed(encodeRegular({1, 25, 2, 17, 9}));
  feed(encodeRegular({1, 31, 3, 253, 4}));
  EXPECT_EQ(eventLine(8), "Area:1  (Unknown) C:25 H:2 G: 17 F: 9");
  EXPECT_EQ(eventLine(9), "Area:1  (Extended) Ch  4 Unkey -> CW ID");
  EXPECT_EQ(eventLine(10), "");
  feed(encodeRegular({0, 4, 4, 42, 4}));
  EXPECT_EQ(trimmed(row(10, 61, 19)), "Area 0");
  EXPECT_EQ(display_.summary.summaryHold, 3);
}

// The area bits pile up only while the record says the framer is locked
// on Regular LTR; any other state starts them again from this burst.
TEST_F(RegularDisplay, AreaHistoryFollowsTheRecordsFramerState) {
  feed(encodeRegular({1, 4, 4, 42, 4}), 1);
  feed(encodeRegular({0, 4, 4, 42, 4}), 1);
  feed(encodeRegular({1, 4, 4, 42, 4}), 1);
  EXPECT_EQ(display_.summary.areaHistory, 0b101);
  feed(encodeRegular({0, 4, 4, 42, 4}), 0);
  EXPECT_EQ(display_.summary.areaHistory, 0);
  feed(encodeRegular({1, 4, 4, 42, 4}), 2);
  EXPECT_EQ(display_.summary.areaHistory, 1);
  feed(damaged(encodeRegular({1, 4, 4, 42, 4}), Damage::checkBit), 1);
  EXPECT_EQ(display_.summary.areaHistory, 0);
}

using MultiNetDisplay = DisplayFixture;

TEST_F(MultiNetDisplay, CallsIdleUnkeyAndUnknownHome) {
  struct Case {
    MultiNetFields f;
    const char* text;
  };
  const Case cases[] = {
      {{0, 563, 14, 180, 327, 6746, 0}, "LCN   327 Free  LCN   563 Active -> Group: 14-180 User 6746"},
      {{0, 104, 3, 255, 101, 8191, 0}, "LCN   101 Free  LCN   104 Idle (Ch  3)"},
      {{0, 1021, 2, 77, 105, 300, 0}, "LCN   105 Unkey -> Group: 2-77 User 300"},
      {{0, 104, 31, 9, 101, 300, 0}, "(Unknown Multinet) C:  104 H:31 G:  9 F:  101 U:300"},
  };
  for (const auto& c : cases) {
    const EncodedFrame f = encodeMultiNet(c.f);
    char head[64];
    std::snprintf(head, sizeof head, "%015llx Multinet -> %015llx ",
                  static_cast<unsigned long long>(f.frameWord() >> 5),
                  static_cast<unsigned long long>(f.frameWord() >> 5));
    EXPECT_EQ(feed(f), head + pad30(c.text) + "\n") << c.text;
  }
  EXPECT_EQ(trimmed(row(RowTable::slotOf(563) + 2)), "  563: 0-14-180  RID:001-2650");
  EXPECT_EQ(trimmed(row(RowTable::slotOf(104) + 2)), "  104: Free (Ch  3)");
  EXPECT_EQ(eventLine(10 - 1), "(Unknown Multinet) C:  104 H:31 G:  9 F:  101 U:300");
}

TEST_F(MultiNetDisplay, ScrambledCheckByteIsRejectedUntilLearned) {
  const EncodedFrame f = encodeMultiNet({0, 200, 3, 20, 201, 400, 0}, {0x13, 0});
  EXPECT_NE(feed(f).find("Multinet *badcrc (0013) \n"), std::string::npos);
  EXPECT_EQ(trimmed(row(RowTable::slotOf(200) + 2)), "");
}

// A scrambled system's frames through the monitor's whole chain: after the
// two the check XOR is learned on, every honest frame is shown, whatever
// the parity of its data; every kind of damage is still flagged.
TEST_F(MultiNetDisplay, HonestFramesShownDamagedOnesFlagged) {
  const MultiNetScrambling s{0x13, 0xA5};
  const EncodedFrame idle = encodeMultiNet({0, 12, 3, 255, 40, 8191, 0}, s);
  const EncodedFrame call = encodeMultiNet({0, 563, 14, 77, 327, 2345, 0}, s);
  const EncodedFrame otherParity = encodeMultiNet({0, 563, 14, 77, 327, 2344, 0}, s);
  ASSERT_NE(std::popcount(call.bits >> 8) & 1, std::popcount(otherParity.bits >> 8) & 1);
  const char* callText = "LCN   327 Free  LCN   563 Active -> Group: 14-77 User 2345";
  const char* otherText = "LCN   327 Free  LCN   563 Active -> Group: 14-77 User 2344";
  struct Row {
    const char* name;
    EncodedFrame frame;
    const char* shown;  // the display's text when good; nullptr: not yet descrambled
    const char* flag;   // the log's verdict when bad
  };
  const Row rows[] = {
      {"hunting, unlearned", idle, "", "*badcrc (0013)"},
      {"first difference", idle, "", "*badcrc (0013)"},
      {"check XOR learned", idle, nullptr, ""},
      {"data XOR learned", idle, "LCN    40 Free  LCN    12 Idle (Ch  3)", ""},
      {"call", call, callText, ""},
      {"other data parity", otherParity, otherText, ""},
      {"data bit", damaged(call, Damage::dataBit), "", "*badpar (003f)"},
      {"call after damage", call, callText, ""},
      {"check bit", damaged(otherParity, Damage::checkBit), "", "*badpar (0012)"},
      {"other parity after damage", otherParity, otherText, ""},
      {"parity bit", damaged(call, Damage::parityBit), "", "*badpar (0013)"},
      {"call", call, callText, ""},
      {"two data bits", flipBurstBit(flipBurstBit(call, 1), 2), "", "*badcrc (0067)"},
      {"call", call, callText, ""},
  };
  std::vector<EncodedFrame> frames;
  for (const Row& r : rows) frames.push_back(r.frame);
  const std::vector<std::string> lines = feedTrain(frames);
  ASSERT_EQ(lines.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Row& r = rows[i];
    const std::uint64_t word = r.frame.frameWord();
    char head[64];
    if (*r.flag) {
      std::snprintf(head, sizeof head, "%015llx Multinet %s ", static_cast<unsigned long long>(word >> 5), r.flag);
      EXPECT_EQ(lines[i], std::string(head) + "\n") << r.name;  // and no display
      continue;
    }
    std::snprintf(head, sizeof head, "%015llx Multinet -> %015llx ", static_cast<unsigned long long>(word >> 5),
                  static_cast<unsigned long long>((word ^ decoder_.dataXor()) >> 5));
    if (r.shown) EXPECT_EQ(lines[i], head + pad30(r.shown) + "\n") << r.name;
    else EXPECT_EQ(lines[i].substr(0, 25), std::string(head).substr(0, 25)) << r.name;
  }
  EXPECT_EQ(decoder_.crcXor(), 0x13);
  EXPECT_EQ(decoder_.dataXor(), repeatedByte(0xA5));
  EXPECT_EQ(trimmed(row(RowTable::slotOf(563) + 2)), "  563: 0-14-77  RID:2345");
}

using PassportDisplay = DisplayFixture;

TEST_F(PassportDisplay, BandFromSiteInformationGivesFrequencies) {
  EXPECT_NE(feed(encodePassport({1, 81, 17, 1000, 0, 90})).find(" DCC:1 LCN   90  Free  LCN   81  Active(00) -> 17-1000"),
            std::string::npos);
  const std::string info = feed(encodePassport({1, 1792, 17, (3u << 4) | (2u << 12) | 0x80u, 1, 150}));
  EXPECT_NE(info.find(" DCC:1 800MHz N:3 S:17  RB Nbr-> 800MHz N:2   852.87500"), std::string::npos) << info;
  EXPECT_EQ(trimmed(row(11, 61, 19)), "Network 3");
  EXPECT_EQ(trimmed(row(12, 61, 19)), "Site  17 (0x11)");
  const std::string call = feed(encodePassport({1, 81, 17, 1000, 0, 2042}));
  EXPECT_NE(call.find(" DCC:1 No Chan Avail    852.01250 Active(00) -> 17-1000"), std::string::npos) << call;
  char expected[64];
  std::snprintf(expected, sizeof expected, "%-38s %.5f", "   81: 1-17-1000", 852.0125);
  EXPECT_EQ(trimmed(row(RowTable::slotOf(81) + 2)), expected);
}

TEST_F(PassportDisplay, RadioIdShownOnItsChannelUntilTheRowFades) {
  feed(encodePassport({1, 82, 17, 1290, 0, 83}));  // the channel's row is alive
  feed(encodePassport({1, 82, 17, 1154, 6, 83}));
  EXPECT_EQ(eventLine(10), "");  // Radio ID goes to the log only
  feed(encodePassport({1, 82, 17, 1293, 0, 83}));
  EXPECT_EQ(trimmed(row(RowTable::slotOf(82) + 2)), "   82: 1-17-1293  RID:017-1154");
  display_.rows.rowAge[RowTable::slotOf(82)] = 0;  // faded
  feed(encodePassport({1, 82, 17, 1294, 0, 83}));
  EXPECT_EQ(trimmed(row(RowTable::slotOf(82) + 2)), "   82: 1-17-1294");
}

TEST_F(PassportDisplay, NoChannelAvailableDrawsNoFreeRow) {
  feed(encodePassport({1, 84, 17, 2016, 11, 2042}));
  for (int r = 2; r <= 32; ++r) EXPECT_EQ(trimmed(row(r)), "") << r;
  EXPECT_NE(eventLine(10 - 1).find("Register -> 17-2016"), std::string::npos);
}

TEST_F(PassportDisplay, BadParityLogsBlanksAndDrawsNothing) {
  const std::string line = feed(damaged(encodePassport({1, 84, 17, 2016, 0, 85}), Damage::parityBit));
  EXPECT_NE(line.find(" Passport *badpar ("), std::string::npos);
  EXPECT_EQ(line.substr(line.size() - 31), std::string(30, ' ') + "\n");
  EXPECT_EQ(trimmed(row(RowTable::slotOf(84) + 2)), "");
}

// A Multi-Net burst the learned check XOR rejects draws nothing and logs
// no reason when its difference is 0.
TEST_F(DisplayFixture, RejectedBurstWithZeroDifferenceDrawsNothing) {
  decoder_.learning().crcXor = 0x13;  // an unscrambled frame is now rejected
  const EncodedFrame plain = encodeMultiNet({0, 200, 3, 20, 201, 400, 0});
  const std::string line = feed(plain);
  ASSERT_EQ(decoder_.burst().crcError, 0);
  char expected[40];
  std::snprintf(expected, sizeof expected, "%015llx \n", static_cast<unsigned long long>(plain.frameWord() >> 5));
  EXPECT_EQ(line, expected);
  EXPECT_EQ(trimmed(row(RowTable::slotOf(200) + 2)), "");
}

}  // namespace
}  // namespace ltr
