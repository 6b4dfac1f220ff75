// quorvex in a real terminal (tmux): the screen as a user sees it, Space
// to end, and the terminal given back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using ltr::testing::Outcome;
using ltr::testing::pollUntil;
using namespace std::chrono_literals;

// A tmux server of the test's own (its own socket), killed with everything
// in it when the test ends, however it ends.
class TmuxServer {
 public:
  explicit TmuxServer(std::string socket) : socket_(std::move(socket)) {}
  ~TmuxServer() { tmux({"kill-server"}); }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  Outcome tmux(std::vector<std::string> args) const {
    ltr::testing::Command c;
    c.argv = {"tmux", "-L", socket_};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.inheritEnv = true;
    c.limit = 10s;
    return ltr::testing::run(c);
  }

 private:
  std::string socket_;
};

class TmuxRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ltr::testing::run(ltr::testing::shell("command -v tmux")).exitCode != 0) GTEST_SKIP() << "tmux not installed";
    server_.emplace("ltr-test-" + std::to_string(::getpid()));
  }

  void start(int rows, const std::string& edges = LTR_SOURCE_DIR "/samples/edges/regular.edges") {
    // After quorvex the pane stays open, so its exit code and the terminal
    // modes it left can be read.
    const std::string inner = "cd '" + dir_.path().string() + "' && TRACKCOM1=edges:" + edges +
                              " " LTR_BINARY_DIR "/quorvex; echo $? > rc.txt; "
                              "stty -a > stty.txt; exec sleep 60";
    ASSERT_EQ(server_->tmux({"new-session", "-d", "-s", "qv", "-x", "80", "-y", std::to_string(rows), inner}).exitCode,
              0);
  }
  // The pane's text once it holds every one of `texts`, or as it is at the deadline.
  std::string paneShowing(std::initializer_list<const char*> texts) {
    std::string pane;
    pollUntil(
        [&] {
          pane = server_->tmux({"capture-pane", "-p", "-t", "qv"}).out;
          for (const char* t : texts)
            if (pane.find(t) == std::string::npos) return false;
          return true;
        },
        15s, 50ms);
    return pane;
  }
  bool fileWritten(const char* name) {
    return pollUntil([&] { return !dir_.read(name).empty(); }, 15s);
  }
  void endWithSpace() {
    server_->tmux({"send-keys", "-t", "qv", "Space"});
    ASSERT_TRUE(fileWritten("rc.txt"));
    EXPECT_EQ(dir_.read("rc.txt"), "0\n");
    ASSERT_TRUE(fileWritten("stty.txt"));
    const std::string modes = dir_.read("stty.txt");
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  }

  ltr::testing::TempDir dir_{"quorvex-tmux"};
  std::optional<TmuxServer> server_;
};

TEST_F(TmuxRun, ShowsTitleCallsAndSummaryThenSpaceEnds) {
  start(43);
  // ": 1-" is a call row, area-home-group.
  const std::string pane = paneShowing({"Quorvex  10-Nov-2004  Beta Version", ": 1-", "Area 1", "Exit: Space or Esc"});
  EXPECT_NE(pane.find("Quorvex  10-Nov-2004  Beta Version"), std::string::npos) << pane;
  EXPECT_NE(pane.find(": 1-"), std::string::npos) << pane;
  EXPECT_NE(pane.find("Area 1"), std::string::npos) << pane;
  EXPECT_NE(pane.find("Exit: Space or Esc"), std::string::npos) << pane;
  endWithSpace();
}

TEST_F(TmuxRun, EndOfARealPaceRecordingIsSaidAndTheFarewellFollowsTheExit) {
  ASSERT_EQ(ltr::testing::run(ltr::testing::shell(LTR_BINARY_DIR "/ltrgen " LTR_SOURCE_DIR
                                                  "/samples/audio/regular.scn --edges '" +
                                                  (dir_ / "short.edges").string() + "' --duration 2"))
                .exitCode,
            0);
  start(43, (dir_ / "short.edges").string());
  std::string pane = paneShowing({"short.edges: end of input.  Space or Esc to leave", ": 1-"});
  EXPECT_NE(pane.find("edges:short.edges: end of input.  Space or Esc to leave"), std::string::npos) << pane;
  EXPECT_NE(pane.find(": 1-"), std::string::npos) << "the last calls stay on screen\n" << pane;
  endWithSpace();
  pane = paneShowing({"Log written to "});
  EXPECT_NE(pane.find("Bursts decoded (rejected) by protocol:\n  Regular LTR "), std::string::npos) << pane;
  // The pane may wrap the long path; its folder's last part stays whole enough.
  EXPECT_NE(pane.find("Log written to /"), std::string::npos) << pane;
}

TEST_F(TmuxRun, ShortTerminalStillRunsAndEnds) {
  start(30);
  // The monitor's own screen, not the start-up text, whose "press any key"
  // would take the Space.
  const std::string pane = paneShowing({"Quorvex  10-Nov-2004", "Exit: Space or Esc"});
  EXPECT_NE(pane.find("Quorvex  10-Nov-2004"), std::string::npos) << pane;
  EXPECT_NE(pane.find("Exit: Space or Esc"), std::string::npos) << pane;
  endWithSpace();
}

}  // namespace
