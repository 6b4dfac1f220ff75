// The talvesk binary steering the real rig-control daemon (its dummy rig) on
// a loopback port: the daemon's own frequency query reports the call being
// followed, then the park frequency once the run has ended; a daemon killed
// or stopped and started again during a busy site is brought back to the
// tracker's choice, also through a name whose first address refuses.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// Calls overlapping on four channels for twenty seconds, among them groups
// above the threshold, so the tracker tunes, moves and parks all along (the
// channels and groups of samples/tracker).
constexpr const char* kBusySite = R"(protocol regular
duration 26
seed 7
overlap interleave
site area=1
0.2   idle channel=1 free=2 count=190
2.0   call for=4 channel=2 home=2 group=10 free=3
4.0   traffic until=25 calls=26 channels=2-5 groups=1-12
)";

constexpr const char* kParkHz = "853987500";

class TalveskRigctldRestarts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ltr::testing::findProgram("rigctld").empty())
      GTEST_SKIP() << "rigctld not installed (Debian package libhamlib-utils; tools/setup.sh installs it)";
    port_ = ltr::testing::freeLoopbackPort();
    ASSERT_GT(port_, 0);
    startDaemon();
    ASSERT_TRUE(daemon_->ready()) << daemon_->errSoFar();
    for (const char* f : {"0001Sys.txt", "0001Grp.txt"})
      std::filesystem::copy_file(std::filesystem::path(LTR_SOURCE_DIR) / "samples/tracker" / f, dir_ / f);
    dir_.write("site.scn", kBusySite);
    Command gen;
    gen.argv = {LTR_BINARY_DIR "/ltrgen", "site.scn", "--edges", "site.edges"};
    gen.env = {"PATH=/usr/bin:/bin"};
    gen.cwd = dir_.path();
    ASSERT_EQ(ltr::testing::run(gen).exitCode, 0);
  }

  void startDaemon() {
    daemon_ = std::make_unique<ltr::testing::Daemon>(
        std::vector<std::string>{"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port_)}, port_);
  }

  Command talvesk(const std::string& host) const {
    Command c;
    c.argv = {LTR_BINARY_DIR "/talvesk"};
    c.env = {"PATH=/usr/bin:/bin",
             "TZ=UTC",
             "TRACKCONSOLE=none",
             "TRACKPACE=real",
             "TRACKCOM1=edges:site.edges",
             "TRACKSCAN=RIGCTL",
             "TRACKSCANPORT=COM2",
             "TRACKCOM2=tcp:" + host + ":" + std::to_string(port_),
             "TRACKSCANPARK=853.9875",
             "TRACKEVENTS=events.jsonl"};
    c.cwd = dir_.path();
    c.limit = 40s;
    return c;
  }

  std::string frequency() const {
    const std::string f = ltr::testing::exchange(port_, "f\n", 1).value_or("<no answer>\n");
    return f.substr(0, f.size() - 1);
  }

  // The frequency the tracker wants now, from its last receiver event (the
  // park's after a park); empty before the first.
  std::string choice() const {
    std::istringstream lines(dir_.read("events.jsonl"));
    std::string line, want;
    while (std::getline(lines, line)) {
      const auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_discarded() || j.value("type", "") != "receiver") continue;  // a line being written
      want = j.value("state", "") == "parked" ? kParkHz : std::to_string(j.value("frequency_hz", 0LL));
    }
    return want;
  }

  // One cycle per entry: the daemon runs `gap`, is killed (SIGKILL and
  // SIGTERM in turn) and started again, either at once or once the tracker
  // has moved while it was away; then its own query must come to report
  // the tracker's choice (the restart alone brings it there when the
  // tracker does not move again).
  struct Cycle {
    std::chrono::milliseconds gap;
    bool waitForAMove;
  };
  void restartWhileTracking(const std::vector<Cycle>& cycles) {
    ASSERT_TRUE(ltr::testing::pollUntil([&] { return !choice().empty(); }, 10s, 50ms)) << "no receiver event";
    int n = 0;
    for (const Cycle& c : cycles) {
      const bool hard = n++ % 2 == 0;
      SCOPED_TRACE(::testing::Message() << "restart " << n << (hard ? " after SIGKILL" : " after SIGTERM"));
      std::this_thread::sleep_for(c.gap);  // the daemon's run: the schedule, not a wait for anything
      const std::string before = choice();
      if (hard)
        daemon_->kill();
      else
        daemon_->terminate();
      if (c.waitForAMove) ltr::testing::pollUntil([&] { return choice() != before; }, 4s, 20ms);
      const std::string wantedWhileAway = choice();
      startDaemon();
      ASSERT_TRUE(daemon_->ready()) << daemon_->errSoFar();
      std::string want, got;
      EXPECT_TRUE(ltr::testing::pollUntil(
          [&] {
            want = choice();
            got = frequency();
            return got == want;
          },
          5s, 20ms))
          << "the daemon reports " << got << ", the tracker wants " << want << " (" << wantedWhileAway
          << " while the daemon was away)";
    }
  }

  ltr::testing::TempDir dir_{"talvesk-rigctld-restarts"};
  int port_ = 0;
  std::unique_ptr<ltr::testing::Daemon> daemon_;
};

TEST_F(TalveskRigctldRestarts, EveryRestartOfTheDaemonDuringABusySiteGetsTheTrackersChoiceBack) {
  ltr::testing::Process p(talvesk("127.0.0.1"));
  restartWhileTracking({{1500ms, false}, {2000ms, true}, {1600ms, true}, {1800ms, false}, {1500ms, true}});
  p.signal(SIGTERM);
  const Outcome o = p.wait();
  EXPECT_EQ(o.exitCode, 128 + SIGTERM) << o.err;
  EXPECT_TRUE(ltr::testing::pollUntil([&] { return frequency() == kParkHz; }, 5s, 20ms)) << frequency();
}

// A stock Debian's /etc/hosts gives localhost as ::1 first, then 127.0.0.1.
// This machine's may not, so the library preloaded into talvesk gives it
// so; ::1 is this machine's own loopback, where nothing listens on the port,
// and a connect there is refused only once it has begun, as on Debian. The
// daemon listens on 127.0.0.1 alone: the first connection and every
// reconnection must go on to the second address.
TEST_F(TalveskRigctldRestarts, LocalhostWithIpv6FirstReachesADaemonOn127001AfterEachRestart) {
  Command getent;
  getent.argv = {"getent", "ahosts", "localhost"};
  getent.env = {"PATH=/usr/bin:/bin", "LD_PRELOAD=" LTR_LOCALHOST_IPV6_FIRST};
  const Outcome resolved = ltr::testing::run(getent);
  ASSERT_EQ(resolved.exitCode, 0) << resolved.err;
  ASSERT_EQ(resolved.out.substr(0, 4), "::1 ") << resolved.out;
  ASSERT_NE(resolved.out.find("127.0.0.1"), std::string::npos) << resolved.out;

  Command c = talvesk("localhost");
  // A sanitizer's runtime would refuse to come after a preloaded library.
  c.env.insert(c.env.end(), {"LD_PRELOAD=" LTR_LOCALHOST_IPV6_FIRST, "ASAN_OPTIONS=verify_asan_link_order=0"});
  ltr::testing::Process p(c);
  restartWhileTracking({{1500ms, true}, {1500ms, false}});
  p.signal(SIGTERM);
  const Outcome o = p.wait();
  EXPECT_EQ(o.exitCode, 128 + SIGTERM) << o.err;
  const std::string name = "COM2: tcp:localhost:" + std::to_string(port_) + ": ";
  // The first connection went on to 127.0.0.1 at once, with nothing to report.
  EXPECT_EQ(o.err.find(name + "Connection refused"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(name + "connected"), std::string::npos) << o.err;
}

}  // namespace
