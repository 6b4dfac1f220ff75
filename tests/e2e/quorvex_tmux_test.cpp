// quorvex in a real terminal (tmux): the screen as a user sees it, Space
// to end, and the terminal given back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TmuxRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux not installed";
    dir_ = fs::temp_directory_path() / ("quorvex-tmux-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    session_ = "qv" + std::to_string(::getpid()) + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    if (!session_.empty()) sh("tmux kill-session -t " + session_ + " 2>/dev/null");
    fs::remove_all(dir_);
  }
  static int sh(const std::string& c) { return std::system(c.c_str()); }
  void start(int rows) {
    const std::string inner = "cd '" + dir_.string() + "' && TRACKCOM1=edges:" LTR_SOURCE_DIR
                              "/samples/edges/regular.edges " LTR_BINARY_DIR "/quorvex; echo $? > rc.txt; "
                              "stty -a > stty.txt; sleep 30";
    ASSERT_EQ(sh("tmux new-session -d -s " + session_ + " -x 80 -y " + std::to_string(rows) + " \"" + inner + "\""), 0);
  }
  std::string capture() {
    sh("tmux capture-pane -p -t " + session_ + " > '" + (dir_ / "pane.txt").string() + "'");
    return slurp(dir_ / "pane.txt");
  }
  bool waitFor(const fs::path& p, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      if (fs::exists(p) && fs::file_size(p) > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  void endWithSpace() {
    sh("tmux send-keys -t " + session_ + " Space");
    ASSERT_TRUE(waitFor(dir_ / "rc.txt", 10));
    EXPECT_EQ(slurp(dir_ / "rc.txt"), "0\n");
    ASSERT_TRUE(waitFor(dir_ / "stty.txt", 5));
    const std::string modes = slurp(dir_ / "stty.txt");
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  }

  fs::path dir_;
  std::string session_;
};

TEST_F(TmuxRun, ShowsTitleCallsAndSummaryThenSpaceEnds) {
  start(43);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const std::string pane = capture();
  EXPECT_NE(pane.find("Quorvex  10-Nov-2004  Beta Version"), std::string::npos) << pane;
  EXPECT_NE(pane.find(": 1-"), std::string::npos) << pane;  // a call row, area-home-group
  EXPECT_NE(pane.find("Area 1"), std::string::npos) << pane;
  EXPECT_NE(pane.find("Exit: Space or Esc"), std::string::npos) << pane;
  endWithSpace();
}

TEST_F(TmuxRun, ShortTerminalStillRunsAndEnds) {
  start(30);
  std::this_thread::sleep_for(std::chrono::seconds(4));
  const std::string pane = capture();
  EXPECT_NE(pane.find("Quorvex"), std::string::npos) << pane;
  endWithSpace();
}

}  // namespace
