// tools/demo.sh's tracker in a real terminal (tmux, 80 x 43) on the build
// under test, without the set-up: the rig-control daemon it starts follows
// the marked call, `h` holds it, the park frequency comes when nothing
// qualifies, and the daemon goes with the tracker however it ends. Without
// the daemon installed the demo runs and says why nothing is followed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/daemon.h"
#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

using ltr::testing::Outcome;
using ltr::testing::pollUntil;
using namespace std::chrono_literals;

using Tmux = ltr::testing::TmuxSession;
std::string row(const std::string& pane, int n) { return ltr::testing::paneRow(pane, n); }

// The channel line carrying the tuning mark (column 12): its frequency in
// Hz as the daemon reports it, and the ID shown before the call type.
struct Marked {
  std::string hz;
  std::string id;
};
std::optional<Marked> marked(const std::string& pane) {
  for (int r = 6; r <= 40; ++r) {
    const std::string line = row(pane, r);
    if (line.size() < 50 || line[11] != '*') continue;
    const std::string mhz = line.substr(3, 8);  // "851.0875"
    const std::size_t dot = mhz.find('.');
    if (dot == std::string::npos) return std::nullopt;
    Marked m;
    m.hz = mhz.substr(0, dot) + mhz.substr(dot + 1) + "00";
    m.id = line.substr(42, 4);
    return m;
  }
  return std::nullopt;
}

class DemoTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"tmux", "flac", "metaflac"})
      if (ltr::testing::findProgram(p).empty()) GTEST_SKIP() << p << " not installed";
  }

  // The demo's tracker in its own folder; `path` is the PATH it runs with.
  void start(const std::string& path = "/usr/local/bin:/usr/bin:/bin") {
    tmux_.emplace("ltr-demo-" + std::to_string(::getpid()) + "-" + std::to_string(runs_++), "demo");
    const std::string inner = "PATH=" + path + " LTR_DEMO_BUILD='" LTR_BINARY_DIR "' LTR_DEMO_DIR='" +
                              dir_.path().string() + "' /bin/bash '" LTR_SOURCE_DIR "/tools/demo.sh' > '" +
                              (dir_ / "out.txt").string() + "'; echo $? > '" + (dir_ / "rc.txt").string() +
                              "'; exec sleep 60";
    ASSERT_TRUE(tmux_->start(inner));
  }
  std::string showing(const std::string& text, std::chrono::milliseconds limit = 20s) {
    std::string pane;
    EXPECT_TRUE(pollUntil([&] { return (pane = tmux_->pane()).find(text) != std::string::npos; }, limit, 50ms))
        << text << "\n" << pane;
    return pane;
  }
  // The daemon's port, once it answers.
  int daemonPort() {
    int port = 0;
    EXPECT_TRUE(pollUntil(
        [&] {
          const std::string t = dir_.read("rigctld.port");
          port = t.empty() ? 0 : std::stoi(t);
          return port > 0 && ltr::testing::acceptsConnections(port);
        },
        15s, 50ms))
        << tmux_->pane();
    return port;
  }
  static std::string frequency(int port) {
    return ltr::testing::exchange(port, "f\n", 1).value_or("<no answer>");
  }
  int exitCode() {
    EXPECT_TRUE(pollUntil([&] { return !dir_.read("rc.txt").empty(); }, 15s)) << tmux_->pane();
    const std::string rc = dir_.read("rc.txt");
    return rc.empty() ? -1 : std::stoi(rc);
  }

  ltr::testing::TempDir dir_{"demo-tmux"};
  std::optional<Tmux> tmux_;
  int runs_ = 0;
};

TEST_F(DemoTmux, TheDaemonFollowsTheMarkedCallHoldsItParksAndGoesWithTheTracker) {
  if (ltr::testing::findProgram("rigctld").empty()) GTEST_SKIP() << "rigctld not installed (libhamlib-utils)";
  start();
  const int port = daemonPort();
  ASSERT_GT(port, 0);
  showing("Scanner: RIGCTL");

  // The marked call is where the daemon's rig is (asked until the two agree:
  // a call may end between the screen and the question).
  std::string pane;
  std::optional<Marked> m;
  EXPECT_TRUE(pollUntil(
      [&] {
        m = marked(pane = tmux_->pane());
        return m && frequency(port) == m->hz + "\n";
      },
      20s, 50ms))
      << pane << frequency(port);

  // `h` holds the call heard: the hold line names its group.
  std::set<std::string> heard;
  if (m) heard.insert(m->id);
  tmux_->type("h");
  // Read once drawn whole: the hold line and the menu line that follows it.
  std::string hold;
  EXPECT_TRUE(pollUntil(
      [&] {
        pane = tmux_->pane();
        hold = row(pane, 3);
        return hold.find("Group=#") != std::string::npos && row(pane, 42).find("H=Hold/srch") != std::string::npos;
      },
      10s, 50ms))
      << pane;
  if (const auto after = marked(pane)) heard.insert(after->id);
  const std::size_t at = hold.find("Group=#");
  ASSERT_NE(at, std::string::npos) << hold;
  EXPECT_EQ(heard.count(hold.substr(at + 7, 4)), 1u) << hold << "\n" << pane;

  // Back to searching with a threshold no group of the site meets: parked.
  tmux_->type("h");
  showing("Searching");
  tmux_->type("t");
  showing("set scan threshold");
  tmux_->type("10");
  showing("Scan Threshold set");
  EXPECT_TRUE(pollUntil([&] { return frequency(port) == "854000000\n"; }, 10s, 50ms)) << frequency(port);

  // q q: saved, the summary once the terminal is back, and the daemon gone.
  tmux_->type("q");
  showing("Q to save and quit");
  tmux_->type("q");
  EXPECT_EQ(exitCode(), 0);
  EXPECT_TRUE(pollUntil([&] { return !ltr::testing::acceptsConnections(port); }, 10s, 50ms));
  const std::string out = dir_.read("out.txt");
  EXPECT_NE(out.find("rigctl -m 2 -r 127.0.0.1:" + std::to_string(port) + " f"), std::string::npos) << out;
  EXPECT_NE(out.find("Calls seen: "), std::string::npos) << out;
  EXPECT_NE(out.find("Site 0001 (Riverside County Trunk): "), std::string::npos) << out;
  EXPECT_NE(out.find("files saved:\n  " + dir_.path().string() + "/0001Sys.txt\n"), std::string::npos) << out;
}

TEST_F(DemoTmux, CtrlCAndAClosedTerminalStopTheDaemon) {
  if (ltr::testing::findProgram("rigctld").empty()) GTEST_SKIP() << "rigctld not installed (libhamlib-utils)";
  for (const bool closeTerminal : {false, true}) {
    SCOPED_TRACE(closeTerminal ? "terminal closed" : "Ctrl-C");
    start();
    const int port = daemonPort();
    ASSERT_GT(port, 0);
    showing("Scanner: RIGCTL");
    if (closeTerminal) {
      tmux_.reset();  // the server goes, and the terminal with it
    } else {
      tmux_->key("C-c");
      EXPECT_EQ(exitCode(), 130);
    }
    EXPECT_TRUE(pollUntil([&] { return !ltr::testing::acceptsConnections(port); }, 10s, 50ms));
  }
}

TEST_F(DemoTmux, WithoutTheDaemonTheDemoRunsAndSaysWhyNothingIsFollowed) {
  // A PATH with what the demo needs and no rigctld.
  const std::filesystem::path bin = dir_.path() / "bin";
  std::filesystem::create_directory(bin);
  for (const char* p : {"bash", "dirname", "basename", "mkdir", "cp", "rm", "cat", "seq", "sleep", "flac",
                        "metaflac", "awk"}) {
    const std::string found = ltr::testing::findProgram(p);
    ASSERT_FALSE(found.empty()) << p;
    std::filesystem::create_symlink(found, bin / p);
  }
  start(bin.string());
  std::string pane = showing("No receiver (TRACKSCAN=NONE): calls are shown, none is followed");
  pane = showing("Title: Riverside County Trunk");
  EXPECT_NE(row(pane, 43).find("No receiver"), std::string::npos) << pane;
  showing(" G ");
  EXPECT_FALSE(marked(tmux_->pane()).has_value()) << tmux_->pane();
  tmux_->type("q");
  tmux_->type("q");
  EXPECT_EQ(exitCode(), 0);
  EXPECT_NE(dir_.read("out.txt").find("rigctld is not installed"), std::string::npos) << dir_.read("out.txt");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "rigctld.port"));
}

}  // namespace
