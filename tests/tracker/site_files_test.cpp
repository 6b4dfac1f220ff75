// The map, message and page files of a site, and the names of all its files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "tracker/map_list.h"
#include "tracker/msg_list.h"
#include "tracker/page_log.h"
#include "tracker/site_files.h"

namespace ltr {
namespace {

using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

TEST(SiteFiles, NamesFromTheSiteId) {
  const SiteFiles a(0x1234), b(0x0001);
  EXPECT_STREQ(a.idPrefix, "1234");
  EXPECT_STREQ(b.sysFile, "0001Sys.txt");
  EXPECT_STREQ(b.radioFile, "0001Ids.txt");
  EXPECT_STREQ(b.groupFile, "0001Grp.txt");
  EXPECT_STREQ(b.pageFile, "0001Page.txt");
  EXPECT_STREQ(b.patchFile, "0001Ptch.txt");
  EXPECT_STREQ(b.msgFile, "0001msg.txt");
  EXPECT_STREQ(SiteFiles(0xBEEF).mapFile, "beefMap.txt");
}

TEST(MapFile, AcceptedAndIgnoredLines) {
  struct Case {
    const char* line;
    bool taken;
  };
  for (const Case& c : {
           Case{"851.0125,0.025,1", true}, Case{"999.0,0.0125,0x2c5", true}, Case{" 460.5 , 0 ,20", false},
           Case{"460.5, 0, 20", true}, Case{"99.0,0.025,1", false}, Case{"100.0,0.025,1", false},
           Case{"999.1,0.025,1", false}, Case{"#851.0125,0.025,1", false}, Case{";851.0125,0.025,1", false},
           Case{"851.0125,0.025", false}, Case{"851", false}, Case{"", false}, Case{"851.0125,0.025,10000", false},
           Case{"851.0125,0.025,ffffffffffffffffffff", false}, Case{"851.0125,nan,1", false},
           Case{"851.0125,inf,1", false}, Case{"nan,0.025,1", false}, Case{"851.0125,-0.025,1", true},
       }) {
    mapList map;
    EXPECT_EQ(map.addLine(c.line), c.taken) << c.line;
    EXPECT_EQ(map.count(), c.taken ? 1 : 0);
  }
}

TEST(MapFile, ReadsEveryLineLastFirst) {
  ScratchDir dir;
  writeFile(dir.file("m.txt"), "851.0125,0.025,1\n# note\n460.5,0,20\r\n" + std::string(300, 'x') + "\n");
  mapList map(dir.file("m.txt").c_str());
  ASSERT_EQ(map.count(), 2);
  EXPECT_DOUBLE_EQ(map.head()->baseMHz, 460.5);
  EXPECT_EQ(map.head()->firstLcn, 0x20);
  EXPECT_DOUBLE_EQ(map.head()->next->stepMHz, 0.025);
  EXPECT_EQ(mapList(dir.file("none.txt").c_str()).count(), 0);
}

TEST(MessageFile, Lines) {
  struct Case {
    const char* line;
    bool taken;
    char kind;
    int number;
    const char* text;
  };
  for (const Case& c : {
           Case{"M,3,Hello", true, 'M', 3, "Hello"}, Case{"s,16,Shift change\r", true, 'S', 16, "Shift change"},
           Case{"m,1,a,b,c", true, 'M', 1, "a,b,c"}, Case{"S,10,", true, 'S', 10, ""}, Case{"S,7,", false, 0, 0, ""},
           Case{"M,17,x", false, 0, 0, ""}, Case{"M,0,x", false, 0, 0, ""}, Case{"X,3,Hello", false, 0, 0, ""}, Case{"M;3,Hello", false, 0, 0, ""},
           Case{"M,3", false, 0, 0, ""}, Case{"M,3x,Hi", false, 0, 0, ""}, Case{"M,-3,Hi", false, 0, 0, ""},
           Case{"M,99999999999999999999,x", false, 0, 0, ""},
       }) {
    msgList list;
    EXPECT_EQ(list.addLine(c.line), c.taken) << c.line;
    if (!c.taken) continue;
    ASSERT_NE(list.head(), nullptr);
    EXPECT_EQ(list.head()->kind, c.kind) << c.line;
    EXPECT_EQ(list.head()->number, c.number) << c.line;
    EXPECT_EQ(list.head()->text, c.text) << c.line;
  }
}

TEST(MessageFile, ReadsFileLastFirst) {
  ScratchDir dir;
  writeFile(dir.file("g.txt"), "M,1,first\nbad\nS,2,second");
  msgList list(dir.file("g.txt").c_str());
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.head()->text, "second");
  EXPECT_EQ(list.head()->next->text, "first");
}

TEST(PageLog, AppendsAndNeverTruncates) {
  ScratchDir dir;
  const std::string name = dir.file("1234Page.txt");
  writeFile(name, "old line\n");
  {
    PageLog log(name.c_str());
    log.append("Jan  2 02:03:55 ", "Neighbor 5");
    EXPECT_EQ(readFile(name), "old line\nJan  2 02:03:55  Neighbor 5\n");  // on disk at once
  }
  PageLog(name.c_str()).append("Jan  2 02:04:00 ", "x");
  EXPECT_EQ(readFile(name), "old line\nJan  2 02:03:55  Neighbor 5\nJan  2 02:04:00  x\n");
  EXPECT_FATAL(PageLog(dir.file("no/such/folder.txt").c_str()), "Page Log Open Failed");
}

}  // namespace
}  // namespace ltr
