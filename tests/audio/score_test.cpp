// ltrscore on small hand-made truth and log files: the first frames of
// transmissions are scored on their own, and the other transmitter's frames
// of a tail lead, or frames cut by the end of the recording, count neither
// way.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class Score : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("score-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    std::ofstream(dir_ / "truth.txt") << "# ltrgen truth\n# duration 20.000000\n"
                                         "1.0 regular 0aaaaaaa tail\n"
                                         "1.2 regular 11111111 first\n"
                                         "1.4 regular 22222222\n"
                                         "5.0 regular 33333333 first\n"
                                         "5.2 regular 44444444\n"
                                         "19.9 regular 55555555 cut\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The log: a header at 1 s and at 5 s after the start, then `lines`.
  std::string run(const std::string& early, const std::string& late, const std::string& bounds) {
    std::ofstream(dir_ / "log.txt") << "========================\n"
                                       "Sat Nov  9 11:33:21 2004           Quorvex\n"
                                       "========================\n" << early
                                    << "========================\n"
                                       "Sat Nov  9 11:33:25 2004           Quorvex\n"
                                       "========================\n" << late;
    const std::string cmd = "cd '" + dir_.string() + "' && " + LTR_BINARY_DIR +
                            "/ltrscore truth.txt log.txt --start 1100000000 " + bounds + " >out.txt 2>&1";
    const int status = std::system(cmd.c_str());
    std::ifstream in(dir_ / "out.txt");
    std::stringstream s;
    s << in.rdbuf();
    return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + " " + s.str();
  }

  fs::path dir_;
};

TEST_F(Score, FirstFramesOnTheirOwn) {
  const std::string s = run("11111111 Area:1\n22222222 Area:1\n", "44444444 Area:1\n", "--min-first 0.5");
  EXPECT_EQ(s.substr(0, 2), "0 ") << s;
  EXPECT_NE(s.find("sent 4 decoded 3 (0.7500) never-sent 0"), std::string::npos) << s;
  EXPECT_NE(s.find("first 1 of 2 (0.5000)"), std::string::npos) << s;
  EXPECT_EQ(run("11111111 Area:1\n", "44444444 Area:1\n", "--min-first 0.51").substr(0, 2), "1 ");
}

TEST_F(Score, TailAndCutFramesCountNeitherWay) {
  const std::string s = run("0aaaaaaa Area:1\n11111111 Area:1\n", "33333333 Area:1\n", "--max-unsent 0");
  EXPECT_EQ(s.substr(0, 2), "0 ") << s;
  EXPECT_NE(s.find("sent 4 decoded 2 (0.5000) never-sent 0"), std::string::npos) << s;
  // A frame that was never sent is named.
  const std::string n = run("66666666 Area:1\n", "", "--max-unsent 0");
  EXPECT_EQ(n.substr(0, 2), "1 ") << n;
  EXPECT_NE(n.find("never sent: 66666666"), std::string::npos) << n;
}

}  // namespace
