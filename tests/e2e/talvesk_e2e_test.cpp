// The talvesk binary on real inputs, headless at fast pace: generated edge
// logs of sites with known calls, the receiver a pseudo-terminal whose bytes
// are read back, and the site files it leaves.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/pty_receiver.h"
#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using ltr::testing::Command;
using ltr::testing::Outcome;
using ltr::testing::PtyReceiver;
using ltr::testing::readFile;
using namespace std::chrono_literals;

// The AR5000's command set: start-up, tune "RF0" + seven digits + "00\r",
// and release.
constexpr const char* kStartup = "AU1\rAT0\r";
constexpr const char* kRelease = "EX\r";
[[maybe_unused]] std::string tune(const char* digits) { return std::string("RF0") + digits + "00\r"; }

class TalveskRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(receiver_.ok()); }

  // talvesk in the test's folder without a terminal, the receiver on COM2.
  Command talvesk(const std::string& edges, std::vector<std::string> extra = {},
                  std::vector<std::string> args = {}) const {
    Command c;
    c.argv = {LTR_BINARY_DIR "/talvesk"};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.env = {"PATH=/usr/bin:/bin",         "TZ=UTC",
             "TRACKCONSOLE=none",          "TRACKPACE=fast",
             "TRACKSTARTTIME=1100000000",  "TRACKCOM1=edges:" + edges,
             "TRACKCOM2=" + receiver_.path(), "TRACKSCANPORT=COM2",
             "TRACKSCAN=AR5000",           "TRACKSCREENDUMP=screen.txt"};
    for (const std::string& e : extra) {  // replaces a default of the same key
      const std::string key = e.substr(0, e.find('=') + 1);
      std::erase_if(c.env, [&](const std::string& d) { return d.rfind(key, 0) == 0; });
      c.env.push_back(e);
    }
    c.cwd = dir_.path();
    return c;
  }

  // An edge log made by the signal generator from a scenario.
  std::string generate(const std::string& name, const std::string& scenario) {
    dir_.write(name + ".scn", scenario);
    Command c;
    c.argv = {LTR_BINARY_DIR "/ltrgen", (dir_ / (name + ".scn")).string(), "--edges",
              (dir_ / (name + ".edges")).string()};
    c.env = {"PATH=/usr/bin:/bin"};
    const Outcome o = ltr::testing::run(c);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    return (dir_ / (name + ".edges")).string();
  }

  static std::string sample(const std::string& name) {
    return std::string(LTR_SOURCE_DIR) + "/samples/edges/" + name;
  }
  std::string file(const char* name) const { return dir_.read(name); }

  ltr::testing::TempDir dir_{"talvesk-e2e"};
  PtyReceiver receiver_;
};

TEST_F(TalveskRun, AnyArgumentPrintsTheHelpNamingTalveskAndSetsNothingUp) {
  const Outcome o = ltr::testing::run(talvesk(sample("regular.edges"), {}, {"-h"}));
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.out.find("talvesk"), std::string::npos) << o.out;
  EXPECT_EQ(receiver_.receivedAtEnd(), "");
  EXPECT_FALSE(fs::exists(dir_ / "1234Page.txt"));
}

TEST_F(TalveskRun, AnEdgeLogAtFastPaceEndsAsAQuitAndReleasesTheReceiver) {
  const Outcome o = ltr::testing::run(talvesk(sample("regular.edges")));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  const std::string bytes = receiver_.receivedAtEnd();
  EXPECT_EQ(bytes.substr(0, 8), kStartup);
  EXPECT_EQ(bytes.substr(bytes.size() - 3), kRelease);
  const std::string screen = file("screen.txt");
  EXPECT_NE(screen.find("Scanner: AR5000"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" Command / Response Area "), std::string::npos);
}

TEST_F(TalveskRun, ATerminationSignalEndsTheRunThroughShutdown) {
  // Real pace: the recording lasts long enough to be stopped half-way.
  ltr::testing::Process p(talvesk(sample("regular.edges"), {"TRACKPACE=real"}));
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return receiver_.received().size() >= 8; }, 10s));
  // Past start-up: the loop runs once the screen is drawn.
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return fs::exists(dir_ / "1234Page.txt"); }, 10s));
  p.signal(SIGTERM);
  const Outcome o = p.wait();
  EXPECT_FALSE(o.timedOut);
  EXPECT_EQ(o.exitCode, 128 + SIGTERM) << o.err;
  const std::string bytes = receiver_.receivedAtEnd();
  EXPECT_EQ(bytes.substr(bytes.size() - 3), kRelease);
}

}  // namespace
