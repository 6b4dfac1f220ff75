// The detail log window: duplicates dropped by text after the time stamp,
// lines cut to the row, moves and resizes that keep the newest lines, and
// the fatal limits of its geometry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/memory_console.h"
#include "console/scrlog.h"

namespace ltr {
namespace {

MemoryConsole& freshScreen() {
  auto m = std::make_unique<MemoryConsole>();
  MemoryConsole& ref = *m;
  installConsole(std::move(m));
  return ref;
}

std::string row(int r, int from = 1, int to = 80) {
  std::string s;
  for (int c = from; c <= to; ++c) s.push_back(activeConsole()->charAt(r, c));
  return s;
}

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// "hh:mm:ss" and an event text, as the tracker writes them.
std::string event(const char* stamp, const char* text) { return std::string(stamp) + " " + text; }

#define EXPECT_FATAL(statement, message)     \
  EXPECT_EXIT(                               \
      {                                      \
        ::dup2(2, 1);                        \
        ::setenv("TRACKCONSOLE", "none", 1); \
        statement;                           \
      },                                     \
      ::testing::ExitedWithCode(1), "\n" message "!\r")

TEST(Scrlog, DrawsTitleAndDropsRepeatsWhileShown) {
  freshScreen();
  scrlog log(3, 35);
  EXPECT_EQ(row(34, 1, 79).find(" Detail Log "), 33u);
  EXPECT_EQ(log.add(event("01:00:00", "Neighbor 5").c_str()), 1);
  EXPECT_EQ(log.add(event("01:00:07", "Neighbor 5").c_str()), 0);  // same but the stamp
  EXPECT_EQ(log.add(event("01:00:08", "Neighbor 6").c_str()), 1);
  EXPECT_EQ(log.add(event("01:00:09", "Neighbor 7").c_str()), 1);
  EXPECT_EQ(trimmed(row(35)), "01:00:09 Neighbor 7");
  EXPECT_EQ(trimmed(row(37)), "01:00:00 Neighbor 5");
  EXPECT_EQ(log.add(event("01:00:10", "Neighbor 8").c_str()), 1);  // Neighbor 5 scrolls out
  EXPECT_EQ(log.add(event("01:00:11", "Neighbor 5").c_str()), 1);
  EXPECT_EQ(trimmed(row(35)), "01:00:11 Neighbor 5");
  EXPECT_EQ(trimmed(row(38)), "");  // below the window
}

TEST(Scrlog, LongTextCutAndOnly79Shown) {
  freshScreen();
  scrlog log(2, 10);
  std::string text(79, 'a');
  text += "bcdef";
  log.add(text.c_str());
  EXPECT_EQ(std::string(log.line(0), 80), std::string(79, 'a') + "b");
  EXPECT_EQ(row(10), std::string(79, 'a') + " ");
  // Equal in columns 9..80 but differing past 80: still a repeat.
  std::string other = "xxxxxxxx" + text.substr(8, 72) + "ZZZ";
  EXPECT_EQ(log.add(other.c_str()), 0);
}

TEST(Scrlog, ScrollOptionFlipsOrder) {
  freshScreen();
  char scroll = 'r';
  scrlog log(3, 20, ScrlogLook{5, &scroll});
  log.add("00:00:01 one");
  log.add("00:00:02 two");
  EXPECT_EQ(trimmed(row(20)), "00:00:02 two");
  EXPECT_EQ(activeConsole()->colorAt(20, 1), 5);
  scroll = 'n';
  log.repaint();
  EXPECT_EQ(trimmed(row(20)), "");
  EXPECT_EQ(trimmed(row(21)), "00:00:01 one");
  EXPECT_EQ(trimmed(row(22)), "00:00:02 two");
}

TEST(Scrlog, ResizeKeepsNewestAndBlanksOnlyTitleAndFirstRow) {
  freshScreen();
  scrlog log(4, 20);
  for (const char* t : {"00:00:01 a", "00:00:02 b", "00:00:03 c", "00:00:04 d"}) log.add(t);
  // Shrink and move down one row, as when a channel is added.
  log.resize(3, 21);
  EXPECT_EQ(row(19), std::string(80, ' '));             // old title row
  EXPECT_EQ(row(20, 1, 79).find(" Detail Log "), 33u);  // new title row
  EXPECT_EQ(trimmed(row(21)), "00:00:04 d");
  EXPECT_EQ(trimmed(row(23)), "00:00:02 b");
  // Shrink and move up: the old rows below the new window stay on screen.
  log.resize(2, 18);
  EXPECT_EQ(row(20), std::string(80, ' '));  // old title row
  EXPECT_EQ(trimmed(row(18)), "00:00:04 d");
  EXPECT_EQ(trimmed(row(19)), "00:00:03 c");
  EXPECT_EQ(trimmed(row(22)), "00:00:03 c");
  EXPECT_EQ(trimmed(row(23)), "00:00:02 b");  // no longer held
  EXPECT_EQ(log.add("00:00:09 b"), 1);
  // Grow: the new lines at the old end are blank.
  log.resize(5, 18);
  EXPECT_EQ(trimmed(row(18)), "00:00:09 b");
  EXPECT_EQ(trimmed(row(19)), "00:00:04 d");
  EXPECT_EQ(trimmed(row(20)), "");
  EXPECT_EQ(trimmed(row(22)), "");
  EXPECT_EQ(trimmed(std::string(log.line(4), 80)), "");
}

TEST(Scrlog, DestructorBlanksTitleAndFirstRow) {
  freshScreen();
  {
    scrlog log(3, 30);
    log.add("00:00:01 a");
    log.add("00:00:02 b");
  }
  EXPECT_EQ(row(29), std::string(80, ' '));
  EXPECT_EQ(row(30), std::string(80, ' '));
  EXPECT_EQ(trimmed(row(31)), "00:00:01 a");
}

TEST(Scrlog, AutosizeUnderChannelLines) {
  freshScreen();
  struct Case {
    int channels, firstRow, rows;
  };
  for (const Case& c : {Case{-3, 7, 34}, Case{0, 7, 34}, Case{6, 13, 28}, Case{29, 36, 5}, Case{30, 37, 4},
                        Case{32, 39, 2}}) {
    scrlog log(6, 35);
    log.autosize(c.channels);
    EXPECT_EQ(log.firstRow(), c.firstRow) << c.channels;
    EXPECT_EQ(log.rows(), c.rows) << c.channels;
    EXPECT_EQ(log.firstRow() + log.rows() - 1, 40);
  }
  // Already in place: nothing is redrawn.
  scrlog log(5, 36);
  activeConsole()->setTextPosition(35, 1);
  outText("keep");
  log.autosize(29);
  EXPECT_EQ(row(35, 1, 4), "keep");
}

TEST(Scrlog, BadGeometryIsFatal) {
  freshScreen();
  EXPECT_FATAL(scrlog(1, 10), "screenlog parms - bad maxrows");
  EXPECT_FATAL(scrlog(41, 1), "screenlog parms - bad maxrows");
  EXPECT_FATAL(scrlog(6, 0), "screenlog parms - bad first row");
  EXPECT_FATAL(scrlog(6, 42), "screenlog parms - bad first row");
  EXPECT_FATAL(
      {
        scrlog log(6, 35);
        log.resize(1, 40);
      },
      "screenlog parms - bad maxrows");
  EXPECT_FATAL(
      {
        scrlog log(6, 35);
        log.autosize(33);
      },
      "scrlog::autosize problem");
  scrlog edge(6, 41);  // 47 is the last allowed end
  EXPECT_EQ(edge.firstRow(), 41);
}

}  // namespace
}  // namespace ltr
