// The radio, group and patch files: the writer's exact lines, what the
// reader tolerates and what it refuses, round trips and saving.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "config/backup.h"
#include "designations/desig_file.h"
#include "designations/desig_list.h"
#include "tests/config/child_run.h"

namespace ltr {
namespace {

using ltr::testing::runChild;
using ltr::testing::slurp;

constexpr IdFormat kHex = IdFormat::hexadecimal;
constexpr IdFormat kDec = IdFormat::decimal;

bool exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

class DesigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    dir = std::string(::testing::TempDir()) + "desig_" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    file = dir + "/1234Ids.txt";
    bak = backupName(file);
  }
  void TearDown() override {
    std::remove(file.c_str());
    std::remove(bak.c_str());
    ::rmdir(dir.c_str());
  }
  void put(const std::string& text) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::string dir, file, bak;
};

std::string lineOf(designation& d, IdFormat format) {
  std::string out;
  exportDesig(d, out, format);
  return out;
}

TEST_F(DesigFile, WriterLinesInBothIdFormats) {
  designation fire;
  fire.assign(0x1234, 10, 5, "Fire Dispatch", 0, 3);
  fire.usage = 1;
  fire.kind = 'G';
  EXPECT_EQ(lineOf(fire, kHex), "1234,10,5,\"Fire Dispatch\",0,3,1,4660,#1234,,\n");
  EXPECT_EQ(lineOf(fire, kDec), "1234,10,5,\"Fire Dispatch\",0,3,1,4660, 4660,,\n");

  designation heard;
  heard.assign(0x00ab, 63, 99, "Car \"7\"", 1600000000u, 0xdeadbeef);
  heard.usage = 0xffff;
  heard.mapType = '5';
  EXPECT_EQ(lineOf(heard, kDec),
            "00ab,63,99,\"Car \"7\"\",5f5e1000,deadbeef,ffff,171, 0-171 00AB,09/13/2020,12:26\n");
  patchedGroups patch(0x12);
  EXPECT_EQ(lineOf(patch, kDec), "0012,7,0,\"?\",0,0,0,18,Patch=   18,,\n");
  EXPECT_STREQ(noteDateText(0), "01/01/1970,00:00\n");
}

TEST_F(DesigFile, FixcodingKeepsAutomaticTitlesInTheIdFormat) {
  struct Case {
    const char* title;
    IdFormat format;
    const char* after;
  };
  const Case cases[] = {
      {"[00257]Fire", kHex, "[#0101]Fire"}, {"[#0101]Fire", kDec, "[00257]Fire"},
      {"[#0101]Fire", kHex, "[#0101]Fire"}, {"[00257]Fire", kDec, "[00257]Fire"},
      {"[#abcd]", kDec, "[43981]"},         {"[65535]", kHex, "[#FFFF]"},
      {"[1] Car", kHex, "[1] Car"},         {"[#Fire]x", kDec, "[#Fire]x"},
      {"[#ZONE]x", kDec, "[#ZONE]x"},       {"[99999]x", kHex, "[99999]x"},
  };
  for (const Case& c : cases) {
    designation d;
    d.setTitle(c.title);
    fixcoding(d, c.format);
    EXPECT_STREQ(d.title, c.after) << c.title;
  }
}

TEST_F(DesigFile, ReaderToleratesWhatHandsAndOlderVersionsWrite) {
  struct Case {
    const char* what;
    std::string text;
    std::uint16_t id, color, priority;
    const char* title;
    std::uint32_t lastNoted, hits;
    std::uint16_t usage;
  };
  const std::string row = "1234,10,5,\"Fire\",5f5e1000,3,1,4660,#1234,,\n";
  const Case cases[] = {
      {"no version: no usage", row, 0x1234, 10, 5, "Fire", 0x5f5e1000, 3, 0},
      {"version 2: no usage", ";VER=2\n" + row, 0x1234, 10, 5, "Fire", 0x5f5e1000, 3, 0},
      {"version 3", ";VER=3\n" + row, 0x1234, 10, 5, "Fire", 0x5f5e1000, 3, 1},
      {"four fields, priority cut", "12ab,7,150,\"Bus\"\n", 0x12ab, 7, 99, "Bus", 0, 0, 0},
      {"colour cut to six bits", "0001,71,5,\"C\"\n", 1, 7, 5, "C", 0, 0, 0},
      {"no closing quote", ";VER=3\n0002,7,5,\"No close,1,2,3\r\n", 2, 7, 5, "No close,1,2,3", 0, 0,
       0},
      {"quote inside title", ";VER=3\n0003,7,5,\"Say \"hi\"\",1,2,3\n", 3, 7, 5, "Say ", 0, 0, 0},
      {"0x prefixes and blanks", " 0x0004, 7, 5,\"X\", 0x10,0X2\n", 4, 7, 5, "X", 16, 2, 0},
      {"long title cut", "0005,7,5,\"A title of far more than twenty-five\",9\n", 5, 7, 5,
       "A title of far more than ", 9, 0, 0},
      {"time too wide: refused", "0006,7,5,\"T\",1ffffffff,5\n", 6, 7, 5, "T", 0, 0, 0},
      {"usage too wide: refused", ";VER=3\n0006,7,5,\"T\",1,2,10000\n", 6, 7, 5, "T", 1, 2, 0},
      {"no line end at the end", "0007,7,5,\"W\",1,2", 7, 7, 5, "W", 1, 2, 0},
      {"CR LF line end", "0008,7,5,\"V\",1,2\r\n", 8, 7, 5, "V", 1, 2, 0},
      {"NUL byte ends the text", std::string("0009,7,5,\"Z\0junk\",1\n", 20), 9, 7, 5, "Z", 0, 0,
       0},
      {"skipped lines first",
       "ID_hex,COLOR_dec,PRIO_dec\n# 1,2,3\n; 1,2,3\nno comma here\n\n;VER=9\n#" +
           std::string(300, ',') + "\n000a,1,2,\"K\"\n",
       10, 1, 2, "K", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(c.text);
    DesigList radios(file.c_str());
    ASSERT_EQ(radios.size(), 1u);
    const designation* d = radios.lookup(c.id, 1, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->color, c.color);
    EXPECT_EQ(d->priority, c.priority);
    EXPECT_STREQ(d->title, c.title);
    EXPECT_EQ(d->lastNoted, c.lastNoted);
    EXPECT_EQ(d->hits, c.hits);
    EXPECT_EQ(d->usage, c.usage);
    EXPECT_EQ(d->kind, 'I');
  }
}

TEST_F(DesigFile, BadEntriesAndDuplicatesEndTheProgramWithTheirMessage) {
  enum Which { radios, groups, patches };
  struct Case {
    const char* what;
    Which list;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"empty title", radios, "1234,7,5,\"\",0\n",
       "bad Radio designation entry.\n1234,7,5,\"\",0\n\n"},
      {"three fields", groups, "1234,7,5\n", "bad Group designation entry.\n1234,7,5\n\n"},
      {"title of a line end only", radios, "1234,7,5,\"\n",
       "bad Radio designation entry.\n1234,7,5,\"\n\n"},
      {"ID above 16 bits", radios, "12345,7,5,\"Big\"\n",
       "bad Radio designation entry.\n12345,7,5,\"Big\"\n\n"},
      {"priority above 16 bits", radios, "1234,7,70000,\"P\"\n",
       "bad Radio designation entry.\n1234,7,70000,\"P\"\n\n"},
      {"negative colour", radios, "1234,-1,5,\"N\"\n",
       "bad Radio designation entry.\n1234,-1,5,\"N\"\n\n"},
      {"patch", patches, "xyz,1\n", "bad Patch designation entry\nxyz,1\n"},
      {"radio twice", radios, "1234,7,5,\"A\"\n0x1234,7,5,\"B\"\n", "Radio #1234 is duplicated!"},
      {"group twice", groups, ";VER=3\n00ff,7,5,\"A\"\n00FF,7,5,\"B\"\n",
       "Group #00ff is duplicated!"},
      {"patch twice", patches, "0012,7,5,\"A\"\n0012,7,5,\"A\"\n", "Patch #0012 is duplicated!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(c.text);
    const std::string name = file;
    const Which which = c.list;
    const auto r = runChild([&] {
      if (which == radios) DesigList l(name.c_str());
      if (which == groups) GroupDesigList l(name.c_str());
      if (which == patches) PatchDesigList l(name.c_str());
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "\r\n" + c.message + "!\r\nhit return...\r\n");
  }
}

TEST_F(DesigFile, RoundTripInIdOrderAndTheSameBytesAgain) {
  put(";VER=3\n"
      "ffff,3,1,\"Last\",5f5e1000,a,2\n"
      "0000,15,0,\"First\",0,0,0\n"
      "2010,7,12,\"[00257]Fire\",0,1,0\n");
  std::string first;
  {
    GroupDesigList groups(file.c_str());
    EXPECT_EQ(groups.lookup(0xffff, 1, 0)->kind, 'G');
    const DesigSave s = groups.write(file.c_str(), kHex);
    EXPECT_TRUE(s.ok && s.written) << s.problem;
    first = slurp(file);
  }
  EXPECT_EQ(first, std::string(kDesigFileHeader) +
                       "0000,15,0,\"First\",0,0,0,0,#0000,,\n"
                       "2010,7,12,\"[#0101]Fire\",0,1,0,8208,#2010,,\n"
                       "ffff,3,1,\"Last\",5f5e1000,a,2,65535,#FFFF,09/13/2020,12:26\n");
  GroupDesigList again(file.c_str());
  ASSERT_TRUE(again.write(file.c_str(), kHex).ok);
  EXPECT_EQ(slurp(file), first);
  EXPECT_EQ(slurp(bak), first);
}

TEST_F(DesigFile, EmptyListTouchesNothingAndTwoSavesKeepTheOneBefore) {
  put("old\n");
  std::FILE* b = std::fopen(bak.c_str(), "w");
  std::fputs("older\n", b);
  std::fclose(b);
  PatchDesigList none("/nonexistent/x.txt");
  const DesigSave s = none.write(file.c_str(), kHex);
  EXPECT_TRUE(s.ok);
  EXPECT_FALSE(s.written);
  EXPECT_EQ(slurp(file), "old\n");
  EXPECT_EQ(slurp(bak), "older\n");
  const std::string fresh = dir + "/5678Ptch.txt";
  EXPECT_TRUE(none.write(fresh.c_str(), kHex).ok);
  EXPECT_FALSE(exists(fresh));

  PatchDesigList patches("/nonexistent/x.txt");
  patches.lookup(1, 0, 0)->setTitle("one");
  ASSERT_TRUE(patches.write(file.c_str(), kHex).written);
  const std::string afterFirst = slurp(file);
  EXPECT_EQ(slurp(bak), "old\n");
  patches.lookup(2, 0, 0);
  ASSERT_TRUE(patches.write(file.c_str(), kHex).written);
  EXPECT_EQ(slurp(bak), afterFirst);
  EXPECT_NE(slurp(file), afterFirst);
}

TEST_F(DesigFile, FailedWriteSaysSoAndKeepsTheFiles) {
  const std::string missing = dir + "/gone/1234Grp.txt";
  GroupDesigList groups("/nonexistent/x.txt");
  groups.lookup(1, 0, 0);
  const DesigSave g = groups.write(missing.c_str(), kHex);
  EXPECT_FALSE(g.ok);
  EXPECT_EQ(g.problem, "open of group file for write failed: No such file or directory");
  DesigList radios("/nonexistent/x.txt");
  radios.lookup(1, 0, 0);
  EXPECT_EQ(radios.write(missing.c_str(), kHex).problem,
            "open of " + missing + " for write failed: No such file or directory");
}

TEST_F(DesigFile, FullDiskDuringTheWriteKeepsTheOldFileAndItsBackup) {
  put("0001,7,5,\"Old\"\n");
  std::FILE* b = std::fopen(bak.c_str(), "w");
  std::fputs("older\n", b);
  std::fclose(b);
  const std::string name = file;
  const auto r = runChild([&] {
    DesigList radios(name.c_str());
    for (std::uint16_t id = 2; id < 200; ++id) radios.lookup(id, 0, 0);
    // Files may grow to 1000 bytes: the new content does not fit.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const DesigSave s = radios.write(name.c_str(), kHex);
    std::printf("%d %d %s", s.ok, s.written, s.problem.c_str());
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "0 0 export desig, printf failed: File too large (" + file + " kept)");
  EXPECT_EQ(slurp(file), "0001,7,5,\"Old\"\n");
  EXPECT_EQ(slurp(bak), "older\n");
  EXPECT_FALSE(exists(file + ".new"));
}

TEST(DesigReader, RandomBytesGiveBoundedEntriesOrBadOnes) {
  std::mt19937 rng(20261224);
  const std::string alphabet = "0123456789abcdefxX,\",;#VER=ID_hex \r\n\t-+\x01\xff";
  for (int round = 0; round < 3000; ++round) {
    std::string text(rng() % 400, '\0');
    for (char& c : text)
      c = rng() % 4 == 0 ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
    std::FILE* f = ::fmemopen(text.data(), text.size() + 1, "rb");
    ASSERT_NE(f, nullptr);
    DesigFileReader reader(f);
    DesigRecord r;
    for (DesigFileReader::Result res; (res = reader.next(r)) != DesigFileReader::Result::end;) {
      ASSERT_LT(std::strlen(reader.line()), 150u);
      if (res == DesigFileReader::Result::bad) continue;
      const std::size_t n = std::strlen(r.title);
      ASSERT_GE(n, 1u);
      ASSERT_LE(n, 25u);
      ASSERT_EQ(std::strpbrk(r.title, "\r\n\""), nullptr) << r.title;
    }
    std::fclose(f);
  }
}

}  // namespace
}  // namespace ltr
