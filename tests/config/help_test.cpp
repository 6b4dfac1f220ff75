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
  EXPECT_NE(p[0].find("\tVR5000SUB\t4800 bps\tSub VFO (Set Main VFO within 20 MHz)\n"
                      "\tRIGCTL\t\ton tcp:HOST:PORT\trigctld or an SDR program\n\tNONE\n"),
            std::string::npos);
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
                          "TRACKSLICERSQUELCH", "TRACKSLICERTRACE", "TRACKFASTFOLLOW=1",
                          "tcp:HOST:PORT", "audio:-", "edges:FILE", "48000", "/dev/ttyS0", "iq:FILE", "iq:-",
                          "rtltcp:HOST:PORT", "soapy:ARGS", "TRACKIQCENTRE", "TRACKIQRATE", "TRACKIQGAIN",
                          "TRACKIQPPM", "TRACKIQFORMAT"})
    EXPECT_NE(p[3].find(key), std::string::npos) << key;
}

TEST(Help, FirstThreePagesWordForWord) {
  const std::string pagesOneToThree =
      "\n/usr/local/bin/quorvex has no arguments.  Parameters are passed via environment\n"
      "\tvariables. (Best to put them in file named by TRACKENV variable)\n"
      "Set TRACKSCAN to:\n"
      "\tPCR1000\t\t38400 bps\n"
      "\tR10\t\t9600 bps\n"
      "\tR7000\t\t9600 bps\n"
      "\tR7100\t\t9600 bps\n"
      "\tR8500\t\t9600 bps\n"
      "\tAR8200\t\t19200 bps\n"
      "\tAR8000\t\t9600 bps\tCR mode\n"
      "\tAR5000\t\t9600 bps\n"
      "\tAR2700\t\t4800 bps\n"
      "\tAR3000\t\t4800 bps\n"
      "\tAR3000A\t\t9600 bps\n"
      "\tKENWOOD\t\t4800 bps\n"
      "\tKENWOOD9600\t9600 bps\n"
      "\tFRG9600\t\t4800 bps\n"
      "\tBC895\t\t9600 bps\n"
      "\tBC245\t\t9600 bps\n"
      "\tOPTOCOM\t\t9600 bps\tOPTOCOM\n"
      "\tOPTO\t\t9600 bps\tOS456/OS535\n"
      "\tVR5000\t\t4800 bps\tMain VFO\n"
      "\tVR5000SUB\t4800 bps\tSub VFO (Set Main VFO within 20 MHz)\n"
      "\tRIGCTL\t\ton tcp:HOST:PORT\trigctld or an SDR program\n"
      "\tNONE\n"
      "--more-- hit return when ready..."
      "Set TRACKSCANPORT to:\n"
      "\tCOM1\t(port 3f8, IRQ 4)\n"
      "\tCOM2\t(port 2f8, IRQ 3)\n"
      "\tCOM3\t(port 3e8, IRQ 4)\n"
      "\tCOM4\t(port 2e8, IRQ 3)\n"
      "\n"
      "Set TRACKSCANBAUD to:\n"
      "\t  300  1200  2400    4800    9600\n"
      "\t19200 38400 57600  115200\n"
      "\n"
      "Set TRACKSLICERPORT to:\n"
      "\tCOM1\t(port 3f8, IRQ 4)\n"
      "\tCOM2\t(port 2f8, IRQ 3)\n"
      "\tCOM3\t(port 3e8, IRQ 4)\n"
      "\tCOM4\t(port 2e8, IRQ 3)\n"
      "\n"
      "Set TRACKSLICERMODE to:\n"
      "\tNORMAL\tInverting not required\n"
      "\tINVERT\tInverting required\n"
      "\n"
      "Set TRACKSLICERPIN to:\n"
      "\tCTS, DSR, or DCD\n"
      "\n"
      "--more-- hit return when ready..."
      "Set TRACKCOLORS=0,2,7,14,14,4\n"
      "\t<background,quiet,normal,active,warn,error>\n"
      "\n"
      "Set NEWRADIO=51   or other priority for new radios while seekNew is ON\n"
      "Set NEWGROUP=0    or other priority for new groups while seekNew is ON\n"
      "\n"
      "Set TRACKSCANPARK to an unused frequency such as 854.0000\n\n"
      "Set TRACKSCANBAUD only if you need/want to override the default baud rate.\n"
      "Some scanners support only one baud rate, while others (such as the R7000)\n"
      "can be set via switches.  Other scanners, such as the PCR-1000 can be run\n"
      "at different baud rates via serial commands\n"
      "\n"
      "Depending on the scanner and slicer combination, you may or may not be\n"
      "able to use the same COM port for both.  The largest determining factor\n"
      "will be DTR requirements.  The some slicers require DTR low, while scanners\n"
      "like the PCR1000 require DTR high.\n"
      "\nset NOEMERGENCY=1 to suppress special processing of emergency calls (trunking)\n"
      "\nset TRACKDIGITAL=1 to allow the audio scanner to jump to digital calls\n"
      "\nset FILTERLOG=1 to filter out pages etc. where prty > threshold\n"
      "\nset TYPE2LURK=1 to if type 2 radios lurk within non-hybrid type 1 banks\n"
      "--more-- hit return when ready...";
  const std::string text = helpText("/usr/local/bin/quorvex");
  EXPECT_EQ(text.substr(0, pagesOneToThree.size()), pagesOneToThree);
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
