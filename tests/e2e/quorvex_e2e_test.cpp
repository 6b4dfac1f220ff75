// The quorvex binary on real inputs, headless: bundled edge logs at fast
// pace against their expected log and screen, and every way out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class QuorvexRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quorvex-e2e-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs quorvex in the test's directory without a terminal; returns the exit code.
  int run(const std::string& env, const std::string& args = "", const std::string& prefix = "") {
    const std::string cmd = "cd '" + dir_.string() + "' && " + prefix + "env -i PATH=/usr/bin:/bin TZ=UTC TRACKCONSOLE=none " +
                            env + " setsid " LTR_BINARY_DIR "/quorvex " + args +
                            " </dev/null >stdout.txt 2>stderr.txt";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string sample(const std::string& name) { return std::string(LTR_SOURCE_DIR) + "/samples/edges/" + name; }
  static std::string fastOn(const std::string& edges) {
    return "TRACKPACE=fast TRACKSTARTTIME=1100000000 TRACKCOM1=edges:" + edges + " TRACKSCREENDUMP=screen.txt";
  }

  fs::path dir_;
};

TEST_F(QuorvexRun, BundledSitesGiveTheExpectedLogAndScreen) {
  for (const char* site : {"regular", "multinet", "passport"}) {
    SCOPED_TRACE(site);
    ASSERT_EQ(run(fastOn(sample(std::string(site) + ".edges"))), 0) << slurp(dir_ / "stderr.txt");
    EXPECT_EQ(slurp(dir_ / "quorvex.txt"), slurp(sample(std::string("expected/") + site + ".quorvex.txt")));
    EXPECT_EQ(slurp(dir_ / "screen.txt"), slurp(sample(std::string("expected/") + site + ".screen")));
    EXPECT_NE(slurp(dir_ / "stdout.txt").find("Interface seems to work properly...\n\n"), std::string::npos);
  }
}

TEST_F(QuorvexRun, SummaryNamesEachProtocol) {
  EXPECT_NE(slurp(sample("expected/regular.screen")).find("Regular LTR"), std::string::npos);
  EXPECT_NE(slurp(sample("expected/multinet.screen")).find("Data XOR a5a5a5a5"), std::string::npos);
  EXPECT_NE(slurp(sample("expected/multinet.screen")).find("CRC  XOR 13"), std::string::npos);  // the site's own
  EXPECT_NE(slurp(sample("expected/passport.screen")).find("Site  17 (0x11)"), std::string::npos);
}

TEST_F(QuorvexRun, AnyArgumentPrintsHelpAndExits1) {
  EXPECT_EQ(run(fastOn(sample("regular.edges")), "--version"), 1);
  EXPECT_NE(slurp(dir_ / "stdout.txt").find("quorvex"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "quorvex.txt"));  // nothing else set up
}

TEST_F(QuorvexRun, TooFewEdgesGiveTheHeyMessageAndExit1) {
  std::ofstream(dir_ / "two.edges") << "# two edges only\n5000 1\n5000 0\n";
  EXPECT_EQ(run(fastOn((dir_ / "two.edges").string())), 1);
  EXPECT_NE(slurp(dir_ / "stdout.txt").find("HEY - no data seems to be coming in over your interface.\n\n"),
            std::string::npos);
}

TEST_F(QuorvexRun, LogThatCannotBeOpenedExits2) {
  fs::create_directory(dir_ / "quorvex.txt");  // a directory takes the name, even for root
  EXPECT_EQ(run(fastOn(sample("regular.edges"))), 2);
  EXPECT_NE(slurp(dir_ / "stderr.txt").find("quorvex.txt: "), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "screen.txt"));  // the normal shutdown ran
}

TEST_F(QuorvexRun, TerminationSignalEndsThroughTheNormalShutdown) {
  const std::string env = "TRACKCOM1=edges:" + sample("regular.edges") + " TRACKSCREENDUMP=screen.txt";
  // Real pace: the log is still playing when the signal comes.
  const std::string cmd = "cd '" + dir_.string() + "' && (env -i PATH=/usr/bin:/bin TZ=UTC TRACKCONSOLE=none " + env +
                          " setsid " LTR_BINARY_DIR "/quorvex </dev/null >stdout.txt 2>stderr.txt & pid=$!; sleep 2; "
                          "kill -TERM $pid; wait $pid; exit $?)";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + 15);
  const std::string log = slurp(dir_ / "quorvex.txt");
  EXPECT_NE(log.find("Area:1  "), std::string::npos);
  EXPECT_EQ(log.back(), '\n');  // closed with its buffer written out
  EXPECT_NE(slurp(dir_ / "screen.txt").find("Quorvex  10-Nov-2004  Beta Version"), std::string::npos);
}

// Settings checked before anything else is set up: each bad value gets its
// message and exit code, never a crash; a good but odd file runs normally.
TEST_F(QuorvexRun, SettingsFailuresByKey) {
  std::string bytes;
  for (int c = 1; c < 256; ++c) bytes.push_back(static_cast<char>(c));  // spaces, '=' and line ends among them
  std::ofstream(dir_ / "garbage.env", std::ios::binary) << bytes;
  std::ofstream(dir_ / "spaced.env") << "# comment\nTRACKSCAN = AR8000\n";
  std::ofstream(dir_ / "long.env") << "TRACKSCAN=" << std::string(5000, 'x');  // overlong, no line end
  struct Case {
    const char* env;
    int code;
    const char* out;  // on standard output
    const char* err;  // on standard error
  };
  const Case cases[] = {
      {"TRACKENV=spaced.env", 33,
       "bad line in TRACKENV file:\nTRACKSCAN = AR8000\nsample line is:\nTRACKSCAN=AR8000\nhit return to exit\n", ""},
      {"TRACKENV=garbage.env", 33, "sample line is:\nTRACKSCAN=AR8000\nhit return to exit\n", ""},
      {"TRACKENV=missing.env", 1, "hit return to exit\n", "missing.env: No such file or directory\n"},
      {"TRACKENV=long.env", 0, "Interface seems to work properly...\n\n", ""},
      {"NEWRADIO=x", 1, "\r\nNEWRADIO should be numeric!!\r\nhit return...\r\n", ""},
      {"NEWGROUP=", 1, "\r\nNEWGROUP should be numeric!!\r\nhit return...\r\n", ""},
      {"NEWRADIO=99999999999999999999999", 0, "Interface seems to work properly...\n\n", ""},
      {"TRACKCOLORS=1,2,3", 1, "\r\nTRACKCOLORS=... is 6 comma-separated numbers!\r\nhit return...\r\n", ""},
      {"TRACKCOLORS=", 1, "\r\nTRACKCOLORS=... is 6 comma-separated numbers!\r\nhit return...\r\n", ""},
      {"TRACKCOLORS=0,2,7,10,14,40", 1, "\r\ncolors are from 0 to 31!\r\nhit return...\r\n", ""},
      {"TRACKCOLORS=0,2,7,10,14,12junk", 0, "Interface seems to work properly...\n\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    EXPECT_EQ(run(fastOn(sample("regular.edges")) + " '" + c.env + "'"), c.code);
    EXPECT_NE(slurp(dir_ / "stdout.txt").find(c.out), std::string::npos) << slurp(dir_ / "stdout.txt");
    EXPECT_NE(slurp(dir_ / "stderr.txt").find(c.err), std::string::npos) << slurp(dir_ / "stderr.txt");
    if (c.code != 0) {
      EXPECT_FALSE(fs::exists(dir_ / "quorvex.txt"));
    }
    fs::remove(dir_ / "quorvex.txt");
  }
}

}  // namespace
