// Learning channels at run time: sightings, ordered insertion with the log
// window giving up a row, the full table, markers, and the tuned channel
// moving with its record.
#include <gtest/gtest.h>

#include <cstring>

#include "channel_fixture.h"
#include "console/scrlog.h"
#include "scanner/scanner.h"
#include "test_support.h"

namespace ltr {
namespace {

using testing::ChannelFixture;
using testing::screenRow;

// Text tune commands from the frequency, so a test can see which was made.
class TextScanner : public Scanner {
 public:
  void makeTuneCommand(ChannelTuning& a) override {
    char text[ChannelTuning::kTuneCommandSize];
    std::snprintf(text, sizeof text, "F%s", a.frequencyText + 3);
    std::memcpy(a.tuneCommand, text, sizeof text);
    a.tuneCommandLength = 0;
  }
};

class ChannelTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::freshScreen();
    log_ = std::make_unique<scrlog>(6, 35);
    log_->autosize(3);
    f_ = std::make_unique<ChannelFixture>(0, log_.get(), &scanner_);
    // Three channels from "the file": 5, 9, 2 in that order.
    for (std::uint16_t lcn : {std::uint16_t{5}, std::uint16_t{9}, std::uint16_t{2}}) {
      f_->channels[f_->count].initChannel(f_->count, lcn, -1, nullptr, '8', f_->plan);
      ++f_->count;
    }
    f_->table->bandPlanLetter = '8';
  }
  std::vector<int> lcns() const {
    std::vector<int> v;
    for (int i = 0; i < f_->count; ++i) v.push_back(f_->channels[i].lcn);
    return v;
  }

  TextScanner scanner_;
  std::unique_ptr<scrlog> log_;
  std::unique_ptr<ChannelFixture> f_;
};

TEST_F(ChannelTableTest, SightingsNeededBeforeAdding) {
  ChannelTable& t = *f_->table;
  EXPECT_EQ(t.channelForLcn(7, -1), nullptr);
  EXPECT_EQ(t.channelForLcn(7, -1), nullptr);
  frequencyAssignment* a = t.channelForLcn(7, -1);  // the third
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->lcn, 7);
  EXPECT_EQ(t.lcnSightings[7], 0);
  // Markers need two.
  t.markCwId(8, 1);
  EXPECT_EQ(f_->count, 4);
  t.markCwId(8, 1);
  EXPECT_EQ(f_->count, 5);
  EXPECT_EQ(t.channelForLcn(8, -1)->state, kChannelIdle);  // the new channel is not marked
  // A sighting wiped before the next one never adds.
  EXPECT_EQ(t.addChannel(11, 2, -1), nullptr);
  t.clearSightings();
  EXPECT_EQ(t.addChannel(11, 2, -1), nullptr);
  EXPECT_EQ(f_->count, 5);
  // Numbers past the counters are never learned.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.addChannel(0x1000, 2, -1), nullptr);
}

TEST_F(ChannelTableTest, InsertsInOrderAfterFileChannelsAndShrinksLog) {
  ChannelTable& t = *f_->table;
  ASSERT_EQ(log_->firstRow(), 10);
  f_->channels[1].hits = 77;  // channel 9
  f_->channels[1].tuning.frequencyText[0] = 'c';
  for (std::uint16_t lcn : {std::uint16_t{7}, std::uint16_t{1}, std::uint16_t{20}}) {
    t.addChannel(lcn, 2, 4);
    ASSERT_NE(t.addChannel(lcn, 2, 4), nullptr) << lcn;
  }
  // 7 goes before the first greater number (9), 1 before 5, 20 at the end.
  EXPECT_EQ(lcns(), (std::vector<int>{1, 5, 7, 9, 2, 20}));
  for (int i = 0; i < f_->count; ++i) EXPECT_EQ(f_->channels[i].screenRow, 6 + i);
  EXPECT_EQ(log_->firstRow(), 13);
  EXPECT_EQ(log_->rows(), 28);
  EXPECT_EQ(screenRow(12, 1, 79).find(" Detail Log "), 33u);
  // Moved records keep their fields and are drawn at their new rows.
  EXPECT_EQ(f_->channels[3].hits, 77u);
  EXPECT_EQ(screenRow(9, 1, 11), "c  851.2125");
  // The new channel: its frequency by the plan, its alias, its command.
  const frequencyAssignment& seven = f_->channels[2];
  EXPECT_STREQ(seven.tuning.frequencyText, "   851.1625");
  EXPECT_EQ(seven.aliasLcn, 4);
  EXPECT_STREQ(reinterpret_cast<const char*>(seven.tuning.tuneCommand), "F851.1625");
  EXPECT_EQ(seven.everActive, 0);
}

TEST_F(ChannelTableTest, MovedCallKeepsItsSlotsAndTheReceiverFollows) {
  ChannelTable& t = *f_->table;
  for (int i = 0; i < f_->count; ++i) scanner_.makeTuneCommand(f_->channels[i].tuning);
  designation* g = f_->group(0x100);
  designation* r = f_->radio(0x2001);
  f_->channels[1].setmaxtype('G', g, r, nullptr, t);  // on channel 9
  f_->channels[1].drawTuningMark('*', scanner_.markColor());  // as the site model does when it tunes
  scanner_.tuneTo(&f_->channels[1].tuning);
  ASSERT_EQ(screenRow(7, 12, 12), "*");
  t.addChannel(6, 2, -1);
  ASSERT_NE(t.addChannel(6, 2, -1), nullptr);
  frequencyAssignment& moved = f_->channels[2];
  EXPECT_EQ(moved.lcn, 9);
  EXPECT_EQ(moved.primary, g);
  ASSERT_NE(moved.slots, nullptr);
  EXPECT_EQ(moved.slots[1], r);
  EXPECT_EQ(scanner_.current, &moved.tuning);
  EXPECT_EQ(screenRow(7, 12, 12), " ");
  EXPECT_EQ(screenRow(8, 12, 12), "*");
  // The call still ends properly from its new place.
  t.releaseFromChannels(g);
  EXPECT_EQ(moved.state, kChannelIdle);
  EXPECT_EQ(f_->channels[1].lcn, 6);
}

TEST_F(ChannelTableTest, FullTableRefusesAndKeepsSighting) {
  ChannelTable& t = *f_->table;
  for (std::uint16_t lcn = 100; f_->count < 32; ++lcn) {
    t.addChannel(lcn, 2, -1);
    t.addChannel(lcn, 2, -1);
  }
  EXPECT_EQ(log_->rows(), 2);
  EXPECT_EQ(log_->firstRow(), 39);
  t.addChannel(50, 2, -1);
  EXPECT_EQ(t.addChannel(50, 2, -1), nullptr);
  EXPECT_EQ(f_->count, 32);
  EXPECT_EQ(t.lcnSightings[50], 1);
  EXPECT_EQ(screenRow(43, 1, 58), "Too Many Frequencies" + std::string(38, ' '));
}

TEST_F(ChannelTableTest, OneDataChannelAtATimeAndPlanFromIt) {
  ChannelTable& t = *f_->table;
  t.bandPlanLetter = '-';
  t.usesAliases = 1;
  t.markDataChannel(5, 0x33);
  EXPECT_EQ(f_->channels[0].state, kChannelData);
  EXPECT_EQ(f_->channels[0].aliasLcn, 0x33);
  EXPECT_EQ(t.bandPlanLetter, '8');
  EXPECT_EQ(f_->listPlan, '8');
  t.markDataChannel(9, -1);
  EXPECT_EQ(f_->channels[0].state, kChannelIdle);
  EXPECT_EQ(f_->channels[1].state, kChannelData);
  // A number not in the table: two sightings add it, unmarked.
  t.markDataChannel(3, -1);
  t.markDataChannel(3, -1);
  EXPECT_EQ(lcns(), (std::vector<int>{3, 5, 9, 2}));
  EXPECT_EQ(f_->channels[0].state, kChannelIdle);

  // A frequency that is no 800/900 MHz number gives plan '0'.
  ChannelFixture other(0);
  other.channels[0].initChannel(0, 1, -1, "460.1250", 'F', other.plan);
  other.count = 1;
  other.table->markDataChannel(1, -1);
  EXPECT_EQ(other.table->bandPlanLetter, '0');
}

TEST_F(ChannelTableTest, AliasTakenOverAndCwIdByAlias) {
  ChannelTable& t = *f_->table;
  EXPECT_EQ(t.channelForLcn(9, 0x44)->aliasLcn, 0x44);
  EXPECT_EQ(t.channelForLcn(9, -1)->aliasLcn, 0x44);
  t.markCwId(0x44, 1);
  EXPECT_EQ(f_->channels[1].state, kChannelCwId);
}

}  // namespace
}  // namespace ltr
