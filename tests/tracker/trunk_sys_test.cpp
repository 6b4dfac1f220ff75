// A site model built from its files and saved back: what it draws, how the
// bank letters clean up its IDs, saving that loses nothing, and no save on
// the way out of a fatal error.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "config/run_options.h"
#include "config/safe_save.h"
#include "console/scrlog.h"
#include "designations/desig_file.h"
#include "console/fatal.h"
#include "scanner/scanner.h"
#include "test_support.h"
#include "tests/config/child_run.h"
#include "tracker/freq_plan.h"
#include "tracker/tracker_switches.h"
#include "tracker/trunk_sys.h"

namespace ltr {
namespace {

using testing::readFile;
using testing::screenRow;
using testing::writeFile;

class CountingScanner final : public Scanner {
 public:
  void makeTuneCommand(ChannelTuning&) override { ++made; }
  int made = 0;
};

constexpr const char* kGroupHeader = ";VER=3\n";

std::string padTo(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// Runs in a folder of its own, as the program runs in the folder of its files.
class TrunkSysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    testing::freshScreen();
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(dir_.file("")));
    clock.nowSeconds = 1600000000u;
  }
  void TearDown() override { std::filesystem::current_path(old_); }

  std::unique_ptr<TrunkSys> open(std::uint16_t id = 0x1234) {
    return std::make_unique<TrunkSys>(id, &scanner, "LTR", settings);
  }

  testing::ScratchDir dir_;
  std::filesystem::path old_;
  RunOptions options;
  TrackerSwitches switches;
  FreqPlan plan;
  TrackerClock clock;
  CountingScanner scanner;
  TrunkSysSettings settings{options,        switches,          plan,  clock,
                            ScreenColors{}, NewIdPriorities{}, false, nullptr};
};

TEST_F(TrunkSysTest, SiteWithoutFilesShowsItsEmptyScreen) {
  auto sys = open();
  EXPECT_EQ(sys->systemTitle, "UnNamed System");
  EXPECT_EQ(sys->channelCount, 0);
  EXPECT_EQ(sys->freqList->planLetter, '8');
  EXPECT_STREQ(sys->bankLetters, "????????");
  EXPECT_STREQ(sys->bankGroupFlags, "nnnnnnnn");
  EXPECT_STREQ(sys->describe(), "unknown");
  EXPECT_EQ(screenRow(2, 1, 48), "SysId: 1234 Type: ________ Title: UnNamed System");
  EXPECT_EQ(screenRow(3), "   Output   Pr " + std::string(43, ' ') + "LTR Velmar384 beta ec4");
  EXPECT_EQ(screenRow(4),
            "  Frequency ty Destination Title           ID  T  ID   Caller Title             ");
  EXPECT_EQ(screenRow(5),
            "cdv-------- -- " + std::string(25, '-') + " ----- - ----- " + std::string(25, '-'));
  EXPECT_EQ(screenRow(43, 1, 49), "Imported 0 Groups, 0 Radios, 0 Patches, 0 MsgText");
  EXPECT_NE(screenRow(41).find(" Command / Response Area "), std::string::npos);
  sys.reset();
  // Nothing to save: no file appears, and row 2 is blank again.
  EXPECT_FALSE(std::filesystem::exists("1234Grp.txt"));
  EXPECT_FALSE(std::filesystem::exists("1234Sys.txt"));
  EXPECT_EQ(screenRow(2, 1, 34), "SysId:      Type:          Title: ");
  EXPECT_EQ(screenRow(2, 35, 80), std::string(46, ' '));
}

TEST_F(TrunkSysTest, BankLettersCleanUpGroupsAndRadiosAndSteerGroupLookups) {
  writeFile("00abSys.txt", "Metro\nMAP=A2?5b???\n869.0125,1\n869.0375,2\n");
  writeFile("00abGrp.txt", std::string(kGroupHeader) +
                               "0001,7,0,\"?\",0,0,0\n"
                               "0002,7,0,\"Bank 0 user's\",0,0,0\n"
                               "0010,7,0,\"Bank 0 kept\",0,0,0\n"
                               "2011,7,0,\"Bank 1 whole\",0,0,0\n"
                               "2012,7,0,\"?\",0,0,0\n"
                               "4001,7,0,\"Bank 2 untouched\",0,0,0\n"
                               "6001,7,0,\"Bank 3 home\",0,0,0\n"
                               "8041,7,0,\"?\",0,0,0\n"
                               "8042,14,0,\"?\",0,0,0\n");
  writeFile("00abIds.txt", std::string(kGroupHeader) +
                               "0035,7,0,\"Car 54\",0,0,0\n"
                               "0036,7,0,\"?\",0,0,0\n"
                               "8235,7,0,\"Hybrid kept\",0,0,0\n");
  auto sys = open(0x00ab);
  EXPECT_EQ(sys->channelCount, 2);
  EXPECT_EQ(scanner.made, 2);
  EXPECT_EQ(sys->systemTitle, "Metro");
  // No LTR-family site has type 2 banks: '2' is unknown, and unknown banks
  // stay unknown whatever the plan letter.
  EXPECT_STREQ(sys->bankLetters, "A??5b???");
  EXPECT_STREQ(sys->bankGroupFlags, "yyyyynnn");
  GroupDesigList& g = *sys->groups;
  EXPECT_EQ(g.lookup(0x0001, 1, 0), nullptr);
  EXPECT_EQ(g.lookup(0x0010, 1, 0)->mapType, 'A');
  // What carries the user's title or colour stays as written.
  EXPECT_STREQ(g.lookup(0x0002, 1, 0)->title, "Bank 0 user's");
  EXPECT_EQ(g.lookup(0x8042, 1, 0)->color, 14);
  EXPECT_EQ(g.lookup(0x8041, 1, 0), nullptr);  // b: cleaned as B
  EXPECT_EQ(g.lookup(0x2011, 1, 0)->mapType, '?');
  EXPECT_NE(g.lookup(0x2012, 1, 0), nullptr);
  EXPECT_NE(g.lookup(0x4001, 1, 0), nullptr);
  EXPECT_EQ(g.lookup(0x6001, 1, 0)->mapType, '5');
  EXPECT_STREQ(sys->radios->lookup(0x0035, 1, 0)->title, "Car 54");
  EXPECT_EQ(sys->radios->lookup(0x0005, 1, 0), nullptr);
  EXPECT_EQ(sys->radios->lookup(0x0036, 1, 0), nullptr);
  EXPECT_NE(sys->radios->lookup(0x8235, 1, 0), nullptr);
  const std::string note = "Kept 3 IDs with your settings that bank letters A??5b??? do not allow";
  EXPECT_EQ(screenRow(43, 1, static_cast<int>(note.size())), note);
  EXPECT_NE(readFile("00abPage.txt").find(note), std::string::npos) << readFile("00abPage.txt");

  EXPECT_EQ(sys->findGroup(0x001F)->id, 0x0010);  // A: low four bits cleared
  EXPECT_EQ(sys->findGroup(0x201F)->id, 0x201F);  // unknown: as heard
  EXPECT_EQ(sys->findGroup(0x6123)->id, 0x6123);  // 5: as heard
  EXPECT_EQ(sys->findGroup(0x803F)->id, 0x8000);  // b: the mask of B
  designation* heard = sys->findRadio(0x0777);
  EXPECT_EQ(heard->lastNoted, 1600000000u);
  EXPECT_EQ(sys->findPatch(0x12, 1), nullptr);
  EXPECT_EQ(sys->findPatch(0x12, 0)->kind, 'P');
  sys->discardChanges();
}

TEST_F(TrunkSysTest, SaveAllWritesEveryFileAndSaysSo) {
  writeFile("1234Sys.txt", "Metro\nPLAN=8\n869.0125,1\n");
  writeFile("1234Grp.txt", std::string(kGroupHeader) + "0010,7,5,\"Fire\",0,0,0\n");
  auto sys = open();
  sys->findRadio(0x0035)->setTitle("Car 54");
  sys->findPatch(0x0100, 0);
  ASSERT_TRUE(sys->saveAll());
  EXPECT_EQ(screenRow(43, 1, 59), "Saved 1 Groups, 1 Radios, 1 Patches" + std::string(24, ' '));
  EXPECT_EQ(readFile("1234Ids.txt"),
            std::string(kDesigFileHeader) +
                "0035,7,0,\"Car 54\",5f5e1000,0,0,53,#0035,09/13/2020,12:26\n");
  EXPECT_EQ(readFile("1234Grp.bak"), std::string(kGroupHeader) + "0010,7,5,\"Fire\",0,0,0\n");
  EXPECT_NE(readFile("1234Grp.txt").find("0010,7,5,\"Fire\",0,0,0,16,#0010,,\n"),
            std::string::npos);
  EXPECT_EQ(readFile("1234Sys.bak"), "Metro\nPLAN=8\n869.0125,1\n");
  EXPECT_EQ(readFile("1234Sys.txt").rfind("Metro\nMAP=????????\n", 0), 0u)
      << readFile("1234Sys.txt");
  EXPECT_TRUE(std::filesystem::exists("1234Ptch.txt"));

  // The end of the run saves again: the backup holds the first save.
  const std::string firstGroups = readFile("1234Grp.txt");
  sys->findGroup(0x0020);
  sys.reset();
  EXPECT_EQ(readFile("1234Grp.bak"), firstGroups);
  EXPECT_NE(readFile("1234Grp.txt").find("0020,7,0,\"?\""), std::string::npos);
}

TEST_F(TrunkSysTest, FailedSaveKeepsTheFilesAndSaysWhy) {
  writeFile("1234Grp.txt", std::string(kGroupHeader) + "0010,7,5,\"Fire\",0,0,0\n");
  // Something stands in the way of the new copy.
  std::filesystem::create_directory(newContentName("1234Grp.txt"));
  auto sys = open();
  sys->findGroup(0x0020);
  EXPECT_FALSE(sys->saveAll());
  EXPECT_EQ(screenRow(43, 1, 80),
            padTo("NOT SAVED: open of group file for write failed: File exists", 79) + " ");
  EXPECT_EQ(readFile("1234Grp.txt"), std::string(kGroupHeader) + "0010,7,5,\"Fire\",0,0,0\n");
  EXPECT_FALSE(std::filesystem::exists("1234Grp.bak"));
  sys->discardChanges();
  std::filesystem::remove(newContentName("1234Grp.txt"));
}

TEST_F(TrunkSysTest, QuittingWithoutSavingMarksRowTwoAndKeepsTheFiles) {
  writeFile("1234Grp.txt", std::string(kGroupHeader) + "0010,7,5,\"Fire\",0,0,0\n");
  auto sys = open();
  sys->findGroup(0x0020);
  sys->discardChanges();
  EXPECT_EQ(screenRow(2, 12, 12), "u");
  sys.reset();
  EXPECT_EQ(readFile("1234Grp.txt"), std::string(kGroupHeader) + "0010,7,5,\"Fire\",0,0,0\n");
}

TrunkSys* gModel = nullptr;
void deleteModel() {
  delete gModel;
  gModel = nullptr;
}

TEST_F(TrunkSysTest, AFatalErrorEndsTheRunWithoutSaving) {
  writeFile("1234Grp.txt", std::string(kGroupHeader) + "0010,7,5,\"Fire\",0,0,0\n");
  const auto r = ltr::testing::runChild([&] {
    gModel = new TrunkSys(0x1234, &scanner, "LTR", settings);
    gModel->findGroup(0x0020);
    setShutdownHook(deleteModel);
    fatalError("something broke");
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("something broke!"), std::string::npos);
  EXPECT_EQ(readFile("1234Grp.txt"), std::string(kGroupHeader) + "0010,7,5,\"Fire\",0,0,0\n");
  EXPECT_FALSE(std::filesystem::exists("1234Grp.bak"));
}

TEST_F(TrunkSysTest, EventsGoWhereTheirOptionSays) {
  clock.nowSeconds = 1767319435u;  // Fri Jan  2 02:03:55 2026 UTC
  auto sys = open();
  EXPECT_STREQ(sys->timeTextNow(), "Jan  2 02:03:55 ");
  struct Case {
    char value;
    bool page, window;
  };
  int n = 0;
  for (const Case c : {Case{'i', false, false}, Case{'d', true, false}, Case{'s', false, true},
                       Case{'b', true, true}}) {
    options.values[0] = c.value;  // option 'a'
    const std::string text = "Affiliation " + std::to_string(++n);
    sys->logEvent(text.c_str(), 'a');
    EXPECT_EQ(readFile("1234Page.txt").find("Jan  2 02:03:55  " + text + "\n") != std::string::npos,
              c.page)
        << c.value;
    EXPECT_EQ(
        std::string(sys->detailLog->line(0), scrlog::kLineWidth).rfind("02:03:55 " + text, 0) == 0,
        c.window)
        << c.value;
  }
  sys->protocolLabel = "LTR";
  sys->typeName = " Multi-Net";
  EXPECT_STREQ(sys->describe(), "LTR Multi-Net");
}

}  // namespace
}  // namespace ltr
