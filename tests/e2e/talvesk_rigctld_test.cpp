// The talvesk binary steering the real rig-control daemon (its dummy rig) on
// a loopback port: the daemon's own frequency query reports the call being
// followed, then the park frequency once the run has ended.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/support/daemon.h"
#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

using ltr::testing::Command;
using ltr::testing::Outcome;
using namespace std::chrono_literals;

// Two calls on a Regular site: Fire (priority 20) on channel 1 long enough
// to be seen, then Police (10) on channel 3.
constexpr const char* kSite = R"(protocol regular
duration 9
overlap interleave
site area=1
0.2  idle channel=1 free=2 count=60
1.5  call for=3 channel=1 home=1 group=10 free=2
5.0  call for=2 channel=3 home=3 group=5 free=2
)";

class TalveskRigctld : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ltr::testing::findProgram("rigctld").empty())
      GTEST_SKIP() << "rigctld not installed (Debian package libhamlib-utils; tools/setup.sh installs it)";
    port_ = ltr::testing::freeLoopbackPort();
    ASSERT_GT(port_, 0);
    daemon_ = std::make_unique<ltr::testing::Daemon>(
        std::vector<std::string>{"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port_)}, port_);
    ASSERT_TRUE(daemon_->ready()) << daemon_->errSoFar();
    dir_.write("0001Sys.txt", "Test Site\nMAP=55555555\n   851.0125,1\n   851.0375,2\n   851.0625,3\n");
    dir_.write("0001Grp.txt", ";VER=3\n010a,7,20,\"Fire\",0,0,0\n0305,7,10,\"Police\",0,0,0\n");
    dir_.write("site.scn", kSite);
    Command gen;
    gen.argv = {LTR_BINARY_DIR "/ltrgen", "site.scn", "--edges", "site.edges"};
    gen.env = {"PATH=/usr/bin:/bin"};
    gen.cwd = dir_.path();
    ASSERT_EQ(ltr::testing::run(gen).exitCode, 0);
  }

  Command talvesk(const char* pace, bool park = true) const {
    Command c;
    c.argv = {LTR_BINARY_DIR "/talvesk"};
    c.env = {"PATH=/usr/bin:/bin",
             "TZ=UTC",
             "TRACKCONSOLE=none",
             std::string("TRACKPACE=") + pace,
             "TRACKSTARTTIME=1100000000",
             "TRACKCOM1=edges:site.edges",
             "TRACKSCAN=RIGCTL",
             "TRACKSCANPORT=COM2",
             "TRACKCOM2=tcp:127.0.0.1:" + std::to_string(port_)};
    if (park) c.env.push_back("TRACKSCANPARK=853.9875");
    c.cwd = dir_.path();
    c.limit = 30s;
    return c;
  }

  std::string frequency() const {
    return ltr::testing::exchange(port_, "f\n", 1).value_or("<no answer>");
  }
  // The daemon sometimes closes a connection at once just after another one
  // went away: asked again until it answers `want` (bounded).
  bool reports(const std::string& want) const {
    return ltr::testing::pollUntil([&] { return frequency() == want; }, 5s, 20ms);
  }

  ltr::testing::TempDir dir_{"talvesk-rigctld"};
  int port_ = 0;
  std::unique_ptr<ltr::testing::Daemon> daemon_;
};

TEST_F(TalveskRigctld, TheDaemonReportsTheFollowedCallsThenThePark) {
  // Real pace, so that the daemon can be asked while each call is followed.
  ltr::testing::Process p(talvesk("real"));
  EXPECT_TRUE(ltr::testing::pollUntil([&] { return frequency() == "851012500\n"; }, 15s, 50ms)) << frequency();
  EXPECT_TRUE(ltr::testing::pollUntil([&] { return frequency() == "851062500\n"; }, 15s, 50ms)) << frequency();
  // At real pace the run goes on after the recording, as on a live receiver.
  p.signal(SIGTERM);
  const Outcome o = p.wait();
  EXPECT_FALSE(o.timedOut);
  EXPECT_EQ(o.exitCode, 128 + SIGTERM) << o.err;
  EXPECT_TRUE(reports("853987500\n")) << frequency();
  EXPECT_EQ(o.err.find("cannot"), std::string::npos) << o.err;
}

TEST_F(TalveskRigctld, AFastRunLeavesTheDaemonParkedOrOnTheLastCallWithoutAPark) {
  // Every command of a fast run reaches the slow dummy rig before talvesk
  // closes the connection; without a park frequency nothing moves it off
  // the last call followed.
  for (const bool park : {true, false}) {
    SCOPED_TRACE(park ? "park" : "no park");
    ASSERT_TRUE(ltr::testing::pollUntil([&] { return ltr::testing::exchange(port_, "F 100000000\n", 1).has_value(); }, 5s));
    ASSERT_TRUE(reports("100000000\n"));
    const Outcome o = ltr::testing::run(talvesk("fast", park));
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_TRUE(reports(park ? "853987500\n" : "851062500\n")) << frequency();
  }
}

}  // namespace
