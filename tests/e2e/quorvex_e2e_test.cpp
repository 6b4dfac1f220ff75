// The quorvex binary on real inputs, headless: bundled edge logs at fast
// pace against their expected log and screen, and every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using ltr::testing::Command;
using ltr::testing::Outcome;
using ltr::testing::readFile;
using namespace std::chrono_literals;

class QuorvexRun : public ::testing::Test {
 protected:
  // quorvex in the test's folder without a terminal; `env` is added to a
  // bare environment, KEY=value entries separated by spaces.
  Command quorvex(const std::string& env, std::vector<std::string> args = {}) const {
    Command c;
    c.argv = {LTR_BINARY_DIR "/quorvex"};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TRACKCONSOLE=none"};
    for (std::size_t from = 0; from < env.size();) {
      const std::size_t space = std::min(env.find(' ', from), env.size());
      if (space > from) c.env.push_back(env.substr(from, space - from));
      from = space + 1;
    }
    c.cwd = dir_.path();
    return c;
  }
  Outcome run(const std::string& env, std::vector<std::string> args = {}) {
    return ltr::testing::run(quorvex(env, std::move(args)));
  }
  static std::string sample(const std::string& name) { return std::string(LTR_SOURCE_DIR) + "/samples/edges/" + name; }
  static std::string fastOn(const std::string& edges) {
    return "TRACKPACE=fast TRACKSTARTTIME=1100000000 TRACKCOM1=edges:" + edges + " TRACKSCREENDUMP=screen.txt";
  }
  std::string file(const char* name) const { return dir_.read(name); }

  ltr::testing::TempDir dir_{"quorvex-e2e"};
};

TEST_F(QuorvexRun, BundledSitesGiveTheExpectedLogAndScreen) {
  // One after another in the same folder: each run keeps the one before as
  // quorvex.bak and ends by saying where its log went.
  const std::string log = fs::canonical(dir_.path()).string() + "/quorvex.txt";
  std::string previous;
  for (const char* site : {"regular", "multinet", "passport"}) {
    SCOPED_TRACE(site);
    const Outcome o = run(fastOn(sample(std::string(site) + ".edges")));
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(file("quorvex.txt"), readFile(sample(std::string("expected/") + site + ".quorvex.txt")));
    EXPECT_EQ(file("screen.txt"), readFile(sample(std::string("expected/") + site + ".screen")));
    EXPECT_NE(o.out.find("Interface seems to work properly...\n\n"), std::string::npos);
    EXPECT_NE(o.out.find("\nLog written to " + log + "\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Ran 0:00:"), std::string::npos) << o.out;
    if (!previous.empty()) {
      EXPECT_EQ(file("quorvex.bak"), previous);
      EXPECT_NE(o.out.find("The previous log is now " + log.substr(0, log.size() - 3) + "bak\n"), std::string::npos);
    }
    previous = file("quorvex.txt");
  }
}

TEST_F(QuorvexRun, SummaryNamesEachProtocol) {
  EXPECT_NE(readFile(sample("expected/regular.screen")).find("Regular LTR"), std::string::npos);
  EXPECT_NE(readFile(sample("expected/multinet.screen")).find("Data XOR a5a5a5a5"), std::string::npos);
  EXPECT_NE(readFile(sample("expected/multinet.screen")).find("CRC  XOR 13"), std::string::npos);  // the site's own
  EXPECT_NE(readFile(sample("expected/passport.screen")).find("Site  17 (0x11)"), std::string::npos);
}

TEST_F(QuorvexRun, AnyArgumentPrintsHelpAndExits1) {
  const Outcome o = run(fastOn(sample("regular.edges")), {"--version"});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.out.find("quorvex"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "quorvex.txt"));  // nothing else set up
}

TEST_F(QuorvexRun, TooFewEdgesGiveTheHeyMessageAndExit1) {
  dir_.write("two.edges", "# two edges only\n5000 1\n5000 0\n");
  const Outcome o = run(fastOn((dir_ / "two.edges").string()));
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.out.find("HEY - no data seems to be coming in over your interface.\n\n"), std::string::npos);
}

TEST_F(QuorvexRun, SlicerInputThatCannotBeOpenedIsAFatalErrorNamingIt) {
  dir_.write("quorvex.txt", "last run\n");
  const struct {
    const char* env;
    const char* message;
  } cases[] = {
      {"TRACKCOM1=edges:missing.edges", "COM1: edges:missing.edges: No such file or directory!"},
      {"TRACKCOM1=/dev/nonexistent-tty", "COM1: /dev/nonexistent-tty: No such file or directory!"},
      {"TRACKCOM2=edges:missing.edges TRACKSLICERPORT=COM2", "COM2: edges:missing.edges: No such file or directory!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    const Outcome o = run(std::string("TRACKPACE=fast ") + c.env);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.out, std::string("\r\n") + c.message + "\r\nhit return...\r\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(file("quorvex.txt"), "last run\n") << "nothing started, nothing replaced";
  }
}

TEST_F(QuorvexRun, LogThatCannotBeOpenedExits2) {
  fs::create_directory(dir_ / "quorvex.txt");  // a directory takes the name, even for root
  const Outcome o = run(fastOn(sample("regular.edges")));
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_NE(o.err.find("quorvex.txt: "), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "screen.txt"));  // the normal shutdown ran
}

TEST_F(QuorvexRun, TerminationSignalEndsThroughTheNormalShutdown) {
  // Real pace: the log is still playing when the signal comes.
  ltr::testing::Process p(quorvex("TRACKCOM1=edges:" + sample("regular.edges") + " TRACKSCREENDUMP=screen.txt"));
  ASSERT_TRUE(ltr::testing::pollUntil(
      [&] { return p.outSoFar().find("Interface seems to work properly") != std::string::npos; }, 10s))
      << p.errSoFar();
  // The log is buffered, so nothing outside shows the first decoded burst:
  // the recording plays on for a stretch of its own (real) time first.
  (void)ltr::testing::pollUntil([&] { return file("quorvex.txt").find("Area:1") != std::string::npos; }, 1500ms);
  p.signal(SIGTERM);
  const Outcome o = p.wait();
  EXPECT_FALSE(o.timedOut);
  EXPECT_EQ(o.exitCode, 128 + 15);
  const std::string log = file("quorvex.txt");
  EXPECT_NE(log.find("Area:1  "), std::string::npos);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n');  // closed with its buffer written out
  EXPECT_NE(file("screen.txt").find("Quorvex  10-Nov-2004  Beta Version"), std::string::npos);
}

// Settings checked before anything else is set up: each bad value gets its
// message and exit code, never a crash; a good but odd file runs normally.
TEST_F(QuorvexRun, SettingsFailuresByKey) {
  std::string bytes;
  for (int c = 1; c < 256; ++c) bytes.push_back(static_cast<char>(c));  // spaces, '=' and line ends among them
  dir_.write("garbage.env", bytes);
  dir_.write("spaced.env", "# comment\nTRACKSCAN = AR8000\n");
  dir_.write("long.env", "TRACKSCAN=" + std::string(5000, 'x'));  // overlong, no line end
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
    Command cmd = quorvex(fastOn(sample("regular.edges")));
    cmd.env.push_back(c.env);
    const Outcome o = ltr::testing::run(cmd);
    EXPECT_EQ(o.exitCode, c.code);
    EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    if (c.code != 0) {
      EXPECT_FALSE(fs::exists(dir_ / "quorvex.txt"));
    }
    fs::remove(dir_ / "quorvex.txt");
  }
}

}  // namespace
