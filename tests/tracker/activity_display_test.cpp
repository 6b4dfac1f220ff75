// Passport event lines (where each option sends them, their formats, the
// repeat rules, the filter) and the alert tones of marked IDs.
#include <gtest/gtest.h>

#include <string>

#include "console/scrlog.h"
#include "designations/designation.h"
#include "site_fixture.h"

namespace ltr {
namespace {

using testing::readFile;
using testing::systemFileWithChannels;
using testing::writeFile;

class ActivityDisplay : public testing::SiteFixture {
 protected:
  void SetUp() override {
    SiteFixture::SetUp();
    writeFile("1022Sys.txt", systemFileWithChannels(8));
    startTracker();
    passport({1, 0x701, 0x22, 0x0000, 1, 0}, 0, 5);  // site 0x1022 of plan A
  }
  void setOption(char letter, char value) { options.values[static_cast<std::size_t>(letter - 'a')] = value; }
  std::string pageLog() { return readFile("1022Page.txt"); }
  std::string newestLogLine() { return std::string(sys().detailLog->line(0), scrlog::kLineWidth); }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  designation* group(std::uint16_t id, const char* title, std::uint8_t priority = 0) {
    designation* g = sys().findGroup(id);
    g->setTitle(title);
    g->priority = priority;
    return g;
  }
};

TEST_F(ActivityDisplay, AffiliationLinesGoWhereTheOptionSends) {
  struct Case {
    char value;
    bool toPage, toWindow;
  };
  const Case cases[] = {{'i', false, false}, {'d', true, false}, {'s', false, true}, {'b', true, true}};
  std::uint16_t id = 0x0100;
  for (const Case c : cases) {
    SCOPED_TRACE(c.value);
    setOption('a', c.value);
    const std::string title = std::string("Unit ") + c.value;
    group(++id, title.c_str());
    sys().showAffiliation(0x22, id);
    char tail[32];
    std::snprintf(tail, sizeof tail, " #22-#%04X Af->", id);
    const std::string line = std::string(25 - title.size(), ' ') + title + tail;
    EXPECT_EQ(count(pageLog(), "Sep 13 12:26:40  " + line + "\n"), c.toPage ? 1 : 0) << pageLog();
    EXPECT_EQ(newestLogLine() == "12:26:40 " + line + std::string(80 - 9 - line.size(), ' '), c.toWindow)
        << newestLogLine();
  }
}

TEST_F(ActivityDisplay, RepeatsWithinSixSecondsAreDroppedPerKindOfEvent) {
  setOption('a', 'd');
  group(0x0101, "Fire");
  sys().showAffiliation(0x22, 0x0101);
  clock.nowSeconds += 5;
  sys().showAffiliation(0x22, 0x0101);
  sys().showHome(0x22, 0x0101, 5);  // its own memory
  EXPECT_EQ(count(pageLog(), "Af->"), 1);
  EXPECT_EQ(count(pageLog(), "Home f="), 1);
  clock.nowSeconds += 1;  // six seconds after the first
  sys().showAffiliation(0x22, 0x0101);
  EXPECT_EQ(count(pageLog(), "Af->"), 2);
  sys().showAffiliation(0x23, 0x0101);  // another site field is another event
  EXPECT_EQ(count(pageLog(), "Af->"), 3);
  sys().showAffiliation(0x23, 0);  // no ID: remembered, nothing written
  EXPECT_EQ(count(pageLog(), "Af->"), 3);
}

TEST_F(ActivityDisplay, DecimalIdsAndTheHomeChannelsFrequency) {
  setOption('a', 'd');
  setOption('f', 'u');
  group(0x0101, "Fire");
  sys().showHome(0x22, 0x0101, 5);
  EXPECT_NE(pageLog().find(std::string(21, ' ') + "Fire  34-  257 Home f=850.0625\n"), std::string::npos)
      << pageLog();
}

TEST_F(ActivityDisplay, FilterLogDropsEventsOfIdsAboveTheThreshold) {
  settings.filterLog = true;
  setOption('a', 'd');
  struct Case {
    std::uint16_t id;
    std::uint8_t priority;
    bool written;
  };
  const Case cases[] = {{0x0201, 60, false}, {0x0202, 50, true}, {0x0203, 0, true}};
  for (const Case c : cases) {
    group(c.id, "Unit", c.priority);
    sys().showAffiliation(0x22, c.id);
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%04X", c.id);
    EXPECT_EQ(count(pageLog(), hex), c.written ? 1 : 0) << c.id;
  }
}

TEST_F(ActivityDisplay, EachNeighbourChannelOnceAndAtMost64) {
  setOption('n', 'd');
  sys().showNeighbor(1, 0x0100);
  EXPECT_NE(pageLog().find("  Neighbor using f=935.0125\n"), std::string::npos) << pageLog();
  sys().showNeighbor(1, 0x0100);
  for (std::uint16_t lcn = 2; lcn <= 70; ++lcn) sys().showNeighbor(lcn, 0x0100);
  EXPECT_EQ(count(pageLog(), "Neighbor using"), 64);
}

TEST_F(ActivityDisplay, PassportBurstsReachTheEventLines) {
  setOption('a', 'd');
  setOption('n', 'd');
  group(0x0101, "Fire");
  passport({1, 5, 0x22, 0x0101, 11, 0});
  passport({1, 5, 0x22, 0x0101, 3, 0x7FA});
  passport({1, 0x701, 0x22, 0x0103, 1, 9}, 0);  // the neighbour's band: 'B'
  const std::string log = pageLog();
  EXPECT_EQ(count(log, "Fire #22-#0101 Af->"), 1) << log;
  EXPECT_EQ(count(log, "Fire #22-#0101 Home f="), 1) << log;
  EXPECT_EQ(count(log, "Neighbor using f=935.1125"), 1) << log;
}

TEST_F(ActivityDisplay, AlertTonesOfMarkedGroupsAndRadios) {
  group(0x0010, "Alarm")->color = 45;  // 13 + 32
  sys().passportCall(2, 0x0010, 0);
  tick();
  ASSERT_EQ(screen->tones(), std::vector<int>{1500});
  EXPECT_TRUE(sys().toneSounding());
  tick(3);
  EXPECT_TRUE(sys().toneSounding());  // 3 ticks, no more
  tick();
  EXPECT_FALSE(sys().toneSounding());

  // Another marked call within five seconds sounds nothing.
  sys().channels[1].clearCall();
  clock.nowSeconds += 5;
  sys().passportCall(3, 0x0010, 0);
  tick();
  EXPECT_EQ(screen->tones().size(), 1u);

  clock.nowSeconds += 1;
  tick();  // the lock ends in this update
  sys().channels[2].clearCall();
  sys().findRadio(0x0777)->color = 32 + 7;
  sys().multinetCall(4, 0x0020, 0x0777, 0);  // only the radio is marked
  tick();
  EXPECT_EQ(screen->tones(), (std::vector<int>{1500, 600}));
  tick(1);
  EXPECT_TRUE(sys().toneSounding());
  tick(1);
  EXPECT_FALSE(sys().toneSounding());
}

}  // namespace
}  // namespace ltr
