// The menus wired to the real site model as the tracker wires them: a title
// edited by keys and saved to the site's group file, holding by ID on the
// model, and a site change with the form open that neither writes into the
// old model nor loses what was saved.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "config/run_options.h"
#include "decode/decoder.h"
#include "decode/decoder_profile.h"
#include "designations/designation.h"
#include "scanner/scanner.h"
#include "test_support.h"
#include "console/scrlog.h"
#include "tracker/freq_plan.h"
#include "tracker/key_help.h"
#include "tracker/menu_line.h"
#include "tracker/menus.h"
#include "tracker/site_tracker.h"
#include "tracker/tracker_switches.h"
#include "tracker/trunk_sys.h"
#include "tracker/trunk_sys_menu_site.h"

namespace ltr {
namespace {

using testing::readFile;
using testing::screenRow;

// Tunes every channel that has a frequency.
class SilentScanner final : public Scanner {
 public:
  void makeTuneCommand(ChannelTuning& a) override {
    a.clearTuneCommand();
    if (std::strchr(a.frequencyText, '.') != nullptr)
      std::snprintf(reinterpret_cast<char*>(a.tuneCommand), sizeof a.tuneCommand, "F%s", a.frequencyText + 3);
  }
};

class MenusOnModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    screen = &testing::freshScreen();
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(dir_.file("")));
    clock.nowSeconds = 1600000000u;
    tracker.onModelGoing([this](TrunkSys&) { menus.siteReplaced(); });
    tracker.onModelBuilt([this](TrunkSys&) { menus.siteBuilt(); });
    tracker.start();
    menus.showMainMenu(true);
  }
  void TearDown() override {
    tracker.endTracker();
    std::filesystem::current_path(old_);
  }

  void confirmSite(std::uint16_t id) {
    for (int i = 0; i < 5; ++i) tracker.identifySite(id, '8');
    if (options.hexIds()) options.cycle('f');  // decimal IDs from here on
  }
  void type(const std::string& text) {
    for (char c : text) {
      screen->pushKey(static_cast<unsigned char>(c));
      menus.readKeyAndDispatch();
    }
  }

  testing::ScratchDir dir_;
  std::filesystem::path old_;
  MemoryConsole* screen = nullptr;
  RunOptions options;
  TrackerSwitches switches;
  FreqPlan plan;
  TrackerClock clock;
  SilentScanner scanner;
  TrunkSysSettings settings{options, switches, plan, clock, ScreenColors{}, NewIdPriorities{}, false, nullptr};
  Decoder decoder{kTrackerProfile};
  SiteTracker tracker{settings, &scanner, decoder};
  TrunkSysMenuSite view{[this] { return tracker.currentSystem(); }};
  ScreenColors colors;
  int exitCode = -1;
  TrackerMenus menus{MenuContext{[this] { return view.whenPresent(); }, &scanner, &switches, &options, &colors,
                                 nullptr, nullptr, nullptr, [this](int code) { exitCode = code; }}};
};

TEST_F(MenusOnModelTest, TitleEditedByKeysIsSavedInTheGroupFile) {
  confirmSite(0x2222);
  type("g301\rEngine Seven\t12\r");
  const designation* d = tracker.currentSystem()->findGroup(301);
  EXPECT_STREQ(d->title, "Engine Seven");
  EXPECT_EQ(d->priority, 12);
  type("s");
  EXPECT_EQ(screenRow(43, 1, 5), "Saved");
  EXPECT_NE(readFile("2222Grp.txt").find("Engine Seven"), std::string::npos);
}

TEST_F(MenusOnModelTest, AnEditTakesEffectOnTheCallInProgressAtOnce) {
  testing::writeFile("2222Sys.txt", "North\nPLAN=8\n   851.0125,1\n   851.0375,2\n");
  confirmSite(0x2222);
  TrunkSys& sys = *tracker.currentSystem();
  designation* g = sys.findGroup(301);
  g->setTitle("Engine");
  g->priority = 20;
  sys.passportCall(2, 301, 0);
  sys.update();
  ASSERT_EQ(sys.tunedChannel(), &sys.channels[1]);
  // Retitled and made worse than the threshold (50) while it talks.
  type("g\rEngine Seven\t70\r");  // G and Enter: the group being heard
  EXPECT_EQ(sys.channels[1].priority, 70);
  EXPECT_NE(screenRow(7).find("Engine Seven"), std::string::npos) << screenRow(7);
  EXPECT_NE(screenRow(7).find("70"), std::string::npos) << screenRow(7);
  clock.nowTicks += 1;
  sys.passportCall(2, 301, 0);
  sys.update();
  EXPECT_EQ(scanner.current, nullptr);
  // And better again: followed at the next update.
  type("g\r\t15\r");
  EXPECT_EQ(sys.channels[1].priority, 15);
  clock.nowTicks += 1;
  sys.update();
  EXPECT_EQ(sys.tunedChannel(), &sys.channels[1]);
}

TEST_F(MenusOnModelTest, HoldingByIdReachesTheModel) {
  confirmSite(0x2222);
  type("m301\r");
  EXPECT_EQ(tracker.currentSystem()->holdMode, 1);
  EXPECT_EQ(tracker.currentSystem()->heldGroupId(), 301);
  EXPECT_EQ(screenRow(42, 1, 7), "D=Delay");
  EXPECT_EQ(screenRow(42, 54, 54), "H");
  type("h");
  EXPECT_EQ(tracker.currentSystem()->holdMode, 0);
}

TEST_F(MenusOnModelTest, SiteChangeWithTheFormOpen) {
  confirmSite(0x2222);
  type("g301\rFire");  // the form is open on the first site's group
  confirmSite(0x3333);
  EXPECT_EQ(menus.menuMode(), TrackerMenus::mainMenu);
  EXPECT_EQ(screenRow(43, 1, 58), "Site changed: the open ID entry was closed, nothing stored");
  type(" Ten\t5\r");  // would have gone into the deleted model
  EXPECT_EQ(menus.menuMode(), TrackerMenus::mainMenu);
  // The new site has no such title, and the old one got nothing half-typed.
  EXPECT_STRNE(tracker.currentSystem()->findGroup(301)->title, "Fire Ten");
  EXPECT_EQ(readFile("2222Grp.txt").find("Fire"), std::string::npos);
}

TEST_F(MenusOnModelTest, TheKeyTableCoversTheDetailLogUntilAnyKeyWhichDoesNothingElse) {
  confirmSite(0x2222);
  TrunkSys& sys = *tracker.currentSystem();
  scrlog& log = *sys.detailLog;
  log.add("12:00:00 before the help");
  const int first = log.firstRow();
  const std::vector<std::string>& table = keyHelpLines();
  ASSERT_LT(static_cast<int>(table.size()), log.rows());
  for (const std::string& line : table) EXPECT_LE(line.size(), 79u) << line;

  struct Case {
    std::vector<int> open, close;
  } cases[] = {{{'?'}, {0, 72}}, {{0, 59}, {'h'}}, {{'?'}, {' '}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open.size() + 10 * c.close.size());
    for (int k : c.open) {
      screen->pushKey(k);
      menus.readKeyAndDispatch();
    }
    ASSERT_TRUE(menus.helpShown());
    EXPECT_NE(screenRow(first - 1).find(" Keys: any key goes back "), std::string::npos) << screenRow(first - 1);
    EXPECT_EQ(screenRow(first, 1, static_cast<int>(table[0].size())), table[0]);
    EXPECT_EQ(screenRow(42, 1, 29), "Any key goes back to the menu");
    // An event meanwhile waits under the table.
    log.add("12:00:01 while the help is up");
    EXPECT_EQ(screenRow(first, 1, static_cast<int>(table[0].size())), table[0]);
    for (int k : c.close) {
      screen->pushKey(k);
      menus.readKeyAndDispatch();
    }
    EXPECT_FALSE(menus.helpShown());
    EXPECT_FALSE(menus.prefixPending());
    EXPECT_EQ(sys.holdMode, 0);  // the closing key held nothing
    EXPECT_NE(screenRow(first - 1).find(" Detail Log "), std::string::npos);
    EXPECT_EQ(screenRow(first, 1, 29), "12:00:01 while the help is up");
    EXPECT_EQ(screenRow(42, 1, 7), "D=Delay");  // the first menu line, as before
  }
}

TEST_F(MenusOnModelTest, AWindowTooShortForTheKeyTableSaysWhereTheRestIs) {
  scrlog small(4, 37);
  KeyHelp help;
  ASSERT_TRUE(help.show(&small, colors));
  EXPECT_EQ(screenRow(37, 1, static_cast<int>(keyHelpLines()[0].size())), keyHelpLines()[0]);
  EXPECT_EQ(screenRow(40, 1, 30), "(more in the README: the keys)");
  help.hide();
  EXPECT_NE(screenRow(36).find(" Detail Log "), std::string::npos);
  EXPECT_FALSE(help.show(nullptr, colors));
}

TEST_F(MenusOnModelTest, QuitWithoutSavingKeepsTheFiles) {
  confirmSite(0x2222);
  type("g301\rKept\r");
  type("s");
  const std::string saved = readFile("2222Grp.txt");
  type("g301\rLost\r");
  type("qx");
  EXPECT_EQ(exitCode, 0);
  tracker.endTracker();  // the shutdown's part
  EXPECT_EQ(readFile("2222Grp.txt"), saved);
}

}  // namespace
}  // namespace ltr
