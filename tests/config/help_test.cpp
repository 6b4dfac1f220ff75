#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_run.h"
#include "config/help.h"

namespace ltr {
namespace {

int pauses = 0;
void countPause() { ++pauses; }

std::string helpText(const char* name) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* f = ::open_memstream(&buf, &len);
  writeHelp(f, name, countPause);
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

std::vector<std::string> pages(const std::string& text) {
  const std::string more = "--more-- hit return when ready...";
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(more, from)) != std::string::npos; from = at + more.size())
    out.push_back(text.substr(from, at - from));
  out.push_back(text.substr(from));
  return out;
}

std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

bool startsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Help, FourPagesWithAPauseBetweenEach) {
  pauses = 0;
  const std::vector<std::string> p = pages(helpText("/usr/local/bin/quorvex"));
  EXPECT_EQ(pauses, 3);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_TRUE(startsWith(p[0],
                         "\n/usr/local/bin/quorvex has no arguments.  Parameters are passed via environment\n"
                         "\tvariables. (Best to put them in file named by TRACKENV variable)\n"
                         "Set TRACKSCAN to:\n\tPCR1000\t\t38400 bps\n"));
  EXPECT_EQ(count(p[0], " bps"), 20u);
  EXPECT_NE(p[0].find("\tVR5000SUB\t4800 bps\tSub VFO (Set Main VFO within 20 MHz)\n\tNONE\n"), std::string::npos);
  EXPECT_TRUE(endsWith(p[0], "\n\tNONE\n"));
  EXPECT_TRUE(startsWith(p[1], "Set TRACKSCANPORT to:\n\tCOM1\t(port 3f8, IRQ 4)\n"));
  EXPECT_EQ(count(p[1], "\tCOM3\t(port 3e8, IRQ 4)\n"), 2u);
  EXPECT_NE(p[1].find("\t  300  1200  2400    4800    9600\n\t19200 38400 57600  115200\n"), std::string::npos);
  EXPECT_TRUE(endsWith(p[1], "\tINVERT\tInverting required\n\nSet TRACKSLICERPIN to:\n\tCTS, DSR, or DCD\n\n"));
  EXPECT_TRUE(startsWith(p[2], "Set TRACKCOLORS=0,2,7,14,14,4\n\t<background,quiet,normal,active,warn,error>\n"));
  const std::string last = "\nset TYPE2LURK=1 to if type 2 radios lurk within non-hybrid type 1 banks\n";
  EXPECT_TRUE(endsWith(p[2], last));
  for (const char* key : {"TRACKCOM1", "TRACKCOM4", "TRACKPACE", "TRACKSTARTTIME", "TRACKAUDIORATE",
                          "TRACKEDGELOG", "TRACKCONSOLE", "TRACKSCREENDUMP", "TRACKSLICERPIN",
                          "tcp:HOST:PORT", "audio:-", "edges:FILE", "48000", "/dev/ttyS0"})
    EXPECT_NE(p[3].find(key), std::string::npos) << key;
}

TEST(Help, ShowHelpPrintsTheSameAndEndsWithOne) {
  pauses = 0;
  const std::string expected = helpText("");
  const ltr::testing::ChildResult r = ltr::testing::runChild([] { showHelp(""); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, expected);
}

}  // namespace
}  // namespace ltr
