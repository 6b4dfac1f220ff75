// The system file: title, keyword lines, frequency lines and the 32-channel
// limit when read; the same text written back, through a backup.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/run_options.h"
#include "test_support.h"
#include "tracker/freq_list.h"
#include "tracker/freq_plan.h"
#include "tracker/tracker_switches.h"

namespace ltr {
namespace {

using testing::readFile;
using testing::screenRow;
using testing::writeFile;

class SystemFile : public ::testing::Test {
 protected:
  void SetUp() override { testing::freshScreen(); }

  // Reads the text as a system file into `list`.
  FreqList& load(const std::string& text) {
    writeFile(path_, text);
    return reload();
  }
  FreqList& reload() {
    list_.reset();
    std::memcpy(banks_, "????????", 9);
    list_ = std::make_unique<FreqList>(path_.c_str(), &count_, banks_, settings_);
    return *list_;
  }
  std::string saved() {
    list_->write(path_.c_str(), banks_, 1, 1, nullptr, "LTR Multi-Net");
    return readFile(path_);
  }
  const frequencyAssignment& ch(int i) const { return list_->channels()[i]; }

  testing::ScratchDir dir_;
  std::string path_ = dir_.file("0123Sys.txt");
  RunOptions options_;
  TrackerSwitches switches_;
  FreqPlan plan_;
  int optionsShown_ = 0;
  SystemFileSettings settings_{options_, switches_, plan_, {}, [this] { ++optionsShown_; }};
  std::int32_t count_ = -1;
  char banks_[9] = {};
  std::unique_ptr<FreqList> list_;
};

TEST_F(SystemFile, MissingOrEmptyTitleGivesUnnamedAndPlanEight) {
  struct Case {
    const char* text;
    const char* title;
    char plan;
  };
  for (const Case& c : {Case{"", "UnNamed System", '8'}, Case{"\n", "UnNamed System", '8'},
                        Case{"\r\nPLAN=9\n", "UnNamed System", '9'}, Case{"Downtown\r\n", "Downtown", '-'},
                        Case{"Downtown\nPLAN=b\n", "Downtown", 'B'}, Case{"North\nPLAN=s\n", "North", 'S'},
                        Case{"North\nPLAN=0\n", "North", '0'}, Case{"North", "North", '-'}}) {
    FreqList& list = load(c.text);
    EXPECT_STREQ(list.title(), c.title) << c.text;
    EXPECT_EQ(list.planLetter, c.plan) << c.text;
    EXPECT_EQ(count_, 0);
  }
  std::remove(path_.c_str());
  EXPECT_STREQ(reload().title(), "UnNamed System");
}

TEST_F(SystemFile, BadPlanIsFatal) {
  for (const char* text : {"T\nPLAN=Q\n", "T\nPLAN=q\n", "T\nPLAN=\n", "T\nPLAN=7\n"}) {
    writeFile(path_, text);
    EXPECT_FATAL(reload(), "PLAN= values are 8, 9, 0, A - P and S") << text;
  }
}

TEST_F(SystemFile, KeywordLines) {
  options_.values['c' - 'a'] = 'b';  // reset by the read
  load("Site\n"
       "MAP=AB5?2?c?\n"
       "THRESHOLD=7x\n"
       "OPTIONS=NvdF\n"
       "DISPOSITION=adsdf\n"
       "DESCR=whatever it says\n");
  EXPECT_STREQ(banks_, "AB5?2?c?");
  EXPECT_EQ(switches_.scanThreshold, 7);
  EXPECT_EQ(switches_.seekNew, 1);
  EXPECT_EQ(switches_.verbose, 0);
  EXPECT_EQ(switches_.delayTicks, 0u);
  EXPECT_EQ(switches_.frameIndicator, 1);
  EXPECT_EQ(switches_.lockIndicator, 1);
  EXPECT_EQ(optionsShown_, 1);
  EXPECT_EQ(options_.get('a'), 'd');
  EXPECT_EQ(options_.get('s'), 'd');
  EXPECT_EQ(options_.get('f'), 'v');  // the trailing odd letter is ignored
  EXPECT_EQ(options_.get('c'), 'i');
  EXPECT_NE(std::string(options_.text).find("Aff=dsk"), std::string::npos);
}

TEST_F(SystemFile, ThresholdTakenOnlyBelowOneHundred) {
  struct Case {
    const char* line;
    int threshold;
  };
  for (const Case& c : {Case{"THRESHOLD=99", 99}, Case{"THRESHOLD=100", 50}, Case{"THRESHOLD=0", 0},
                        Case{"THRESHOLD=-5", 50}, Case{"THRESHOLD=x", 50}, Case{"THRESHOLD= 12", 12},
                        Case{"THRESHOLD=99999999999999999999999", 50}, Case{"THRESHOLD=4294967303", 50}}) {
    switches_.scanThreshold = 50;
    load(std::string("T\n") + c.line + "\n");
    EXPECT_EQ(switches_.scanThreshold, c.threshold) << c.line;
  }
}

TEST_F(SystemFile, OptionLetterFOffBlanksTheIndicator) {
  activeConsole()->setTextPosition(1, 51);
  outText("/@");
  switches_.frameIndicator = 1;
  load("T\nOPTIONS=xf\n");
  EXPECT_EQ(switches_.frameIndicator, 0);
  EXPECT_EQ(screenRow(1, 51, 52), "  ");
}

TEST_F(SystemFile, FrequencyLines) {
  struct Case {
    const char* line;
    const char* text;
    std::uint16_t lcn;
    std::int16_t alias;
    std::uint32_t hits;
  };
  const Case cases[] = {
      {"   851.0125,1", "   851.0125", 1, -1, 0},
      {"c  851.0125,1,ffff,2a", "c  851.0125", 1, -1, 42},
      {"cdv852.5000,2c5,3,ffffffff", "cdv852.5000", 0x2c5, 3, 0xffffffffu},
      // A short frequency ends at its ','; it never takes in the numbers.
      {"   851.5,1", "   851.5   ", 1, -1, 0},
      {" d 851.5,1\r", " d 851.5   ", 1, -1, 0},
      {"  v0x2c5   ,2c5", "  v0x2c5   ", 0x2c5, -1, 0},
      // Only 4 digits of each channel number.
      {"   851.0125,12345,1", "   851.0125", 0x1234, -1, 0},
      // Hits that do not fit 32 bits are not taken.
      {"   851.0125,1,2,100000000", "   851.0125", 1, 2, 0},
      // A blank after the flags and a frequency longer than the field.
      {"vvv8510.12345,7", "vvv8510.123", 7, -1, 0},
      // Flags beyond a very short line are blank.
      {"a,1", "a,1        ", 1, -1, 0},
  };
  std::string file = "Site\n";
  for (const Case& c : cases) file += std::string(c.line) + "\n";
  file += "no comma here\n   851.0125,zz\n,\n";  // ignored
  load(file);
  ASSERT_EQ(count_, static_cast<std::int32_t>(std::size(cases)));
  for (int i = 0; i < count_; ++i) {
    const Case& c = cases[i];
    EXPECT_STREQ(ch(i).tuning.frequencyText, c.text) << c.line;
    EXPECT_EQ(ch(i).lcn, c.lcn) << c.line;
    EXPECT_EQ(ch(i).aliasLcn, c.alias) << c.line;
    EXPECT_EQ(ch(i).hits, c.hits) << c.line;
    EXPECT_EQ(ch(i).screenRow, 6 + i);
    EXPECT_EQ(ch(i).redraw, 0);  // drawn as read
  }
  EXPECT_EQ(screenRow(6, 1, 11), "   851.0125");
  EXPECT_EQ(screenRow(8, 1, 11), "cdv852.5000");
}

TEST_F(SystemFile, ThirtyThirdFrequencyLineStopsReading) {
  std::string file = "Big\n";
  for (int i = 1; i <= 33; ++i) file += "v  851.0125," + std::to_string(i) + "\n";
  file += "THRESHOLD=9\n";
  load(file);
  EXPECT_EQ(count_, 32);
  EXPECT_EQ(ch(31).lcn, 0x32);
  EXPECT_EQ(screenRow(43, 1, 71), "Only 28 Frequencies!" + std::string(51, ' '));
  EXPECT_EQ(switches_.scanThreshold, 50);  // after the stop: not read
  // Lost on the next save.
  const std::string text = saved();
  EXPECT_EQ(text.find(",33,"), std::string::npos);
  EXPECT_NE(text.find("v  851.0125,32,ffff,0\n"), std::string::npos);
}

TEST_F(SystemFile, WritesHeaderInOrderAndTheChannelsWithAFrequencyOrAFlag) {
  load("Downtown\n"
       "PLAN=a\n"
       "OPTIONS=nVDf\n"
       "MAP=22222222\n"
       "   851.0125,1\n"       // the user's line: kept though nothing was heard on it
       "c  851.0375,2,5,2a\n"
       " d 851.0625,3\n"
       "   0x004   ,4\n"       // no frequency and no flag: nothing to keep
       "   000.0000,6\n");
  EXPECT_EQ(saved(),
            "Downtown\n"
            "MAP=22222222\n"
            "OPTIONS=nVDf\n"
            "PLAN=A\n"
            "DESCR=LTR Multi-Net\n"
            "THRESHOLD=50\n"
            "DISPOSITION=fvlxsr\n"
            "   851.0125,1,ffff,0\n"
            "c  851.0375,2,5,2a\n"
            " d 851.0625,3,ffff,0\n");
  // The old file became the backup.
  EXPECT_NE(readFile(dir_.file("0123Sys.bak")).find("   851.0125,1\n"), std::string::npos);
  // Written again from what was read: the same text.
  const std::string first = readFile(path_);
  reload();
  EXPECT_EQ(saved(), first);
}

TEST_F(SystemFile, WriterOptions) {
  load("Site\nc  851.0125,1,5,3\n");
  for (char& v : options_.values) v = 'i';
  EXPECT_EQ(list_->fileText(nullptr, 0, 1, "Other", "unknown"),
            "Other\nOPTIONS=nVDf\nDESCR=unknown\nTHRESHOLD=50\nc  851.0125,1,ffff,3\n");
  EXPECT_EQ(list_->fileText(banks_, 1, 0, nullptr, ""), "Site\nMAP=????????\nOPTIONS=nVDf\nDESCR=\nTHRESHOLD=50\n");
}

TEST_F(SystemFile, NoChannelsLeavesTheOldFile) {
  const std::string text = "Quiet\nPLAN=8\nTHRESHOLD=3\n";
  load(text);
  saved();
  EXPECT_EQ(readFile(path_), text);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("0123Sys.bak")));
}

TEST_F(SystemFile, UnwritableFileIsFatal) {
  load("Site\n c 851.0125,1\n");
  const std::string folder = dir_.file("missing/0123Sys.txt");
  EXPECT_FATAL(list_->write(folder.c_str(), nullptr, 0, 1, nullptr, ""), "could not open sys.txt file for write");
}

TEST_F(SystemFile, NullBankLettersIgnoreMap) {
  writeFile(path_, "T\nMAP=AAAAAAAA\n");
  FreqList list(path_.c_str(), &count_, nullptr, settings_);
  EXPECT_STREQ(list.title(), "T");
}

TEST_F(SystemFile, DestructorBlanksChannelRows) {
  load("T\nv  851.0125,1\n");
  list_.reset();
  EXPECT_EQ(screenRow(6), std::string(80, ' '));
}

}  // namespace
}  // namespace ltr

namespace ltr {
namespace {

TEST_F(SystemFile, OverlongLinesNulBytesAndNoFinalLineEnd) {
  std::string file = std::string(700, 'T') + "\n";  // title cut at 499, its tail no line of its own
  file += "   851.0125," + std::string(600, '0') + "1\n";  // lcn of 4 digits: 0
  file += std::string("v  851.0375,2\0,3,4\n", 20);         // the NUL ends the line's text
  file += "THRESHOLD=" + std::string(40, '9') + "\n";
  file += "c  851.0625,3,4,5";                                // no line end
  load(file);
  EXPECT_EQ(std::string(list_->title()), std::string(499, 'T'));
  ASSERT_EQ(count_, 3);
  EXPECT_EQ(ch(0).lcn, 0);
  EXPECT_EQ(ch(1).lcn, 2);
  EXPECT_EQ(ch(1).aliasLcn, -1);
  EXPECT_EQ(ch(2).hits, 5u);
  EXPECT_EQ(switches_.scanThreshold, 50);
}

}  // namespace
}  // namespace ltr
