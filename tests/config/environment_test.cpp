// Settings from the environment and the TRACKENV file, with their failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "child_run.h"
#include "config/environment.h"
#include "console/console.h"
#include "console/memory_console.h"

namespace ltr {
namespace {

using ltr::testing::ChildResult;
using ltr::testing::runChild;

const char* const kKeys[] = {"TRACKENV", "NOEMERGENCY", "TYPE2LURK", "TRACKDIGITAL", "FILTERLOG",
                             "NEWRADIO", "NEWGROUP",    "TRACKCOLORS", "TRACKSCAN",  "FOO"};

class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* k : kKeys) ::unsetenv(k);
    path = std::string(::testing::TempDir()) + "trackenv_" + std::to_string(::getpid()) + ".txt";
  }
  void TearDown() override {
    for (const char* k : kKeys) ::unsetenv(k);
    std::remove(path.c_str());
  }
  // Writes the bytes as the TRACKENV file and points TRACKENV at it.
  void envFile(const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    ::setenv("TRACKENV", path.c_str(), 1);
  }
  static std::string env(const char* key) {
    const char* v = std::getenv(key);
    return v ? v : "<unset>";
  }
  std::string path;
  ProgramSettings settings;
  ScreenColors colors;
};

TEST_F(EnvironmentTest, FileLinesReachTheEnvironmentAndWinOverEarlierValues) {
  ::setenv("TRACKSCAN", "R7000", 1);
  ::setenv("NEWRADIO", "7", 1);
  envFile(
      "# comment without equals\n"
      "\n"
      "=skipped\n"
      "TRACKSCAN=AR8000\n"
      "FOO=1\n"
      "NEWRADIO=\n"
      "NEWGROUP=12\r\n"
      "FILTERLOG=1x");  // no line end at all
  readEnvironment(settings, colors);
  EXPECT_EQ(env("TRACKSCAN"), "AR8000");
  EXPECT_EQ(env("FOO"), "1");
  EXPECT_EQ(env("NEWRADIO"), "<unset>");
  EXPECT_EQ(settings.newRadioPriority, 51);
  EXPECT_EQ(env("NEWGROUP"), "12");  // the CR of a CR LF goes with the line end
  EXPECT_EQ(settings.newGroupPriority, 12);
  EXPECT_TRUE(settings.filterLog);
}

TEST_F(EnvironmentTest, OverlongLineIsReadInPiecesOfItsOwn) {
  // 600 characters: the first 511 form one entry, the remainder is a line of its own.
  const std::string value(600 - 4, 'v');
  envFile("FOO=" + value + "\nTYPE2LURK=1\n");
  readEnvironment(settings, colors);
  EXPECT_EQ(env("FOO"), std::string(507, 'v'));
  EXPECT_TRUE(settings.type2Lurk);

  envFile("FOO=" + std::string(507, 'w') + "NEWGROUP=33\n");
  readEnvironment(settings, colors);
  EXPECT_EQ(env("NEWGROUP"), "33");
  EXPECT_EQ(settings.newGroupPriority, 33);
}

TEST_F(EnvironmentTest, BinaryGarbageIsSkippedOrStoredNeverFatal) {
  std::string garbage;
  for (int i = 0; i < 2048; ++i) garbage += static_cast<char>((i * 37 + 11) & 0xff);
  for (char& c : garbage)
    if (c == ' ' || c == '=') c = 'x';
  garbage += "\nFOO=\x01\x02\xff\xfe\n";
  garbage += std::string("NUL\0=here\n", 10);
  envFile(garbage + "TYPE2LURK=1\n");
  readEnvironment(settings, colors);
  EXPECT_EQ(env("FOO"), "\x01\x02\xff\xfe");
  EXPECT_TRUE(settings.type2Lurk);
}

TEST_F(EnvironmentTest, BadLineEndsWithThirtyThree) {
  envFile("TRACKSCAN=AR8000\nTRACKSCAN = AR8000\nFOO=1\n");
  const ChildResult r = runChild([&] { readEnvironment(settings, colors); });
  EXPECT_EQ(r.exitCode, 33);
  EXPECT_EQ(r.out,
            "bad line in TRACKENV file:\nTRACKSCAN = AR8000\nsample line is:\nTRACKSCAN=AR8000\n"
            "hit return to exit\n");
}

TEST_F(EnvironmentTest, MissingFileReportsTheNameAndEndsWithOne) {
  ::setenv("TRACKENV", "/nonexistent/dir/env.txt", 1);
  const ChildResult r = runChild([&] { readEnvironment(settings, colors); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "/nonexistent/dir/env.txt: No such file or directory\n");
  EXPECT_EQ(r.out, "hit return to exit\n");

  ::setenv("TRACKENV", "", 1);  // empty counts as unset
  EXPECT_EQ(runChild([&] { readEnvironment(settings, colors); }).exitCode, 0);
}

struct ValueCase {
  const char* key;
  const char* value;
  int exitCode;
  const char* expect;  // the settings printed, or the fatal message
};

std::string describe(const ProgramSettings& s, const ScreenColors& c) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "e%d l%d d%d f%d r%d g%d c%u,%u,%u,%u,%u,%u", s.emergencyHandling,
                s.type2Lurk, s.trackDigital, s.filterLog, s.newRadioPriority, s.newGroupPriority,
                c.backgroundColor, c.quietColor, c.normalColor, c.activeColor, c.warnColor,
                c.errorColor);
  return buf;
}

TEST_F(EnvironmentTest, ValuesOfEveryKey) {
  const char* dflt = "c0,2,7,10,14,12";
  const std::vector<ValueCase> cases = {
      {"NOEMERGENCY", "0", 0, "e1 l0 d0 f0 r51 g0"},
      {"NOEMERGENCY", "1", 0, "e0 l0 d0 f0 r51 g0"},
      {"NOEMERGENCY", "12", 0, "e0 l0 d0 f0 r51 g0"},
      {"NOEMERGENCY", "", 0, "e1 l0 d0 f0 r51 g0"},
      {"TYPE2LURK", "10", 0, "e1 l1 d0 f0 r51 g0"},
      {"TRACKDIGITAL", "yes", 0, "e1 l0 d0 f0 r51 g0"},
      {"TRACKDIGITAL", "1x", 0, "e1 l0 d1 f0 r51 g0"},
      {"FILTERLOG", "Y", 0, "e1 l0 d0 f0 r51 g0"},
      {"FILTERLOG", "2", 0, "e1 l0 d0 f0 r51 g0"},
      {"NEWRADIO", "150", 0, "e1 l0 d0 f0 r99 g0"},
      {"NEWRADIO", "42abc", 0, "e1 l0 d0 f0 r42 g0"},
      {"NEWRADIO", "0", 0, "e1 l0 d0 f0 r0 g0"},
      {"NEWRADIO", "99999999999999999999999999", 0, "e1 l0 d0 f0 r99 g0"},
      {"NEWRADIO", "abc", 1, "\r\nNEWRADIO should be numeric!!\r\nhit return...\r\n"},
      {"NEWRADIO", "-5", 1, "\r\nNEWRADIO should be numeric!!\r\nhit return...\r\n"},
      {"NEWRADIO", "", 1, "\r\nNEWRADIO should be numeric!!\r\nhit return...\r\n"},
      {"NEWRADIO", " 5", 1, "\r\nNEWRADIO should be numeric!!\r\nhit return...\r\n"},
      {"NEWGROUP", "7", 0, "e1 l0 d0 f0 r51 g7"},
      {"NEWGROUP", "x", 1, "\r\nNEWGROUP should be numeric!!\r\nhit return...\r\n"},
      {"TRACKCOLORS", "0,2,7,14,14,4", 0, "c0,2,7,14,14,4"},
      {"TRACKCOLORS", "1,2,3,4,5,6,7", 0, "c1,2,3,4,5,6"},
      {"TRACKCOLORS", "31,31,31,31,31,31junk", 0, "c31,31,31,31,31,31"},
      {"TRACKCOLORS", "1, 2, 3, 4, 5, 6", 0, "c1,2,3,4,5,6"},
      {"TRACKCOLORS", "0,2,7,14,14", 1,
       "\r\nTRACKCOLORS=... is 6 comma-separated numbers!\r\nhit return...\r\n"},
      {"TRACKCOLORS", "", 1, "\r\nTRACKCOLORS=... is 6 comma-separated numbers!\r\nhit return...\r\n"},
      {"TRACKCOLORS", "1 ,2,3,4,5,6", 1,
       "\r\nTRACKCOLORS=... is 6 comma-separated numbers!\r\nhit return...\r\n"},
      {"TRACKCOLORS", "a,b,c,d,e,f", 1,
       "\r\nTRACKCOLORS=... is 6 comma-separated numbers!\r\nhit return...\r\n"},
      {"TRACKCOLORS", "0,2,7,14,14,32", 1, "\r\ncolors are from 0 to 31!\r\nhit return...\r\n"},
      // Out of 16-bit range must not wrap round into a valid colour.
      {"TRACKCOLORS", "65536,2,7,14,14,4", 1, "\r\ncolors are from 0 to 31!\r\nhit return...\r\n"},
      {"TRACKCOLORS", "0,2,7,14,14,99999999999999999999", 1,
       "\r\ncolors are from 0 to 31!\r\nhit return...\r\n"},
      {"TRACKCOLORS", "-1,2,7,14,14,4", 1, "\r\ncolors are from 0 to 31!\r\nhit return...\r\n"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    ::setenv(c.key, c.value, 1);
    const ChildResult r = runChild([&] {
      ProgramSettings s;
      ScreenColors k;
      readEnvironment(s, k);
      std::fputs(describe(s, k).c_str(), stdout);
    });
    ::unsetenv(c.key);
    EXPECT_EQ(r.exitCode, c.exitCode);
    if (c.exitCode == 0) {
      const std::string want = c.expect[0] == 'c' ? std::string("e1 l0 d0 f0 r51 g0 ") + c.expect
                                                  : std::string(c.expect) + " " + dflt;
      EXPECT_EQ(r.out, want);
    } else {
      EXPECT_EQ(r.out, c.expect);
    }
  }
}

TEST(ScreenSetUp, AsksForFortyThreeRowsAndPreparesTheScreen) {
  auto m = std::make_unique<MemoryConsole>();
  MemoryConsole* mem = m.get();
  installConsole(std::move(m));
  mem->setBackgroundColor(5);
  ProgramSettings s;
  ScreenColors colors;
  colors.backgroundColor = 1;
  setUpScreen(s, colors);
  EXPECT_EQ(s.screenRows, 43);
  EXPECT_EQ(s.savedBackgroundColor, 5);
  EXPECT_EQ(mem->cursorShape(), CursorShape::hidden);
  EXPECT_FALSE(mem->wrap());
  EXPECT_EQ(mem->backgroundAt(43, 80), 1);
  restoreScreen(s);
  EXPECT_EQ(mem->cursorShape(), CursorShape::underline);
  EXPECT_TRUE(mem->wrap());
  EXPECT_EQ(mem->getBackgroundColor(), 5);

  mem->setAvailableRows(30);  // a short terminal: the display adapts to what it got
  setUpScreen(s, colors);
  EXPECT_EQ(s.screenRows, 30);
  installConsole(nullptr);
}

TEST(ScreenSetUp, NoRowsEndsWithoutWaiting) {
  const ChildResult r = runChild([] {
    auto m = std::make_unique<MemoryConsole>();
    m->setAvailableRows(0);
    installConsole(std::move(m));
    ProgramSettings s;
    setUpScreen(s, ScreenColors{});
  });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Failed to set video modes.\n");
}

TEST(ScreenSetUp, WithoutTerminalUsesTheMemoryScreen) {
  const ChildResult r = runChild([] {
    ProgramSettings s;
    setUpScreen(s, ScreenColors{});
    Console* c = activeConsole();
    std::printf("%d %d", c != nullptr && !c->isTerminal(), s.screenRows);
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "1 43");
}

}  // namespace
}  // namespace ltr
