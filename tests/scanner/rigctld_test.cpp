// The RIGCTL model against the real rig-control daemon (its dummy rig) on a
// loopback port: what the model sends is what the daemon's own queries then
// report, and a daemon that is absent, killed or restarted never stalls the
// caller.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "capture/comport.h"
#include "capture/io_space.h"
#include "capture/no_input.h"
#include "capture/platform_notice.h"
#include "capture/tcp_input.h"
#include "console/console.h"
#include "console/memory_console.h"
#include "scanner/model_table.h"
#include "tests/support/daemon.h"
#include "tests/support/poll.h"

namespace ltr {
namespace {

using namespace std::chrono_literals;
using testing::Daemon;

constexpr int kPort = 3;

std::unique_ptr<Daemon> startRigctld(int port) {
  return std::make_unique<Daemon>(
      std::vector<std::string>{"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port)}, port);
}

std::string ask(int port, const std::string& query, int lines = 1) {
  return testing::exchange(port, query, lines).value_or("<no answer>");
}

ChannelTuning channel(const char* text) {
  ChannelTuning a;
  std::snprintf(a.frequencyText, sizeof a.frequencyText, "%s", text);
  return a;
}

// The platform's notices while it lives, from whichever thread says them.
class Notes {
 public:
  Notes() {
    setNoticeHandler([this](const std::string& n) {
      std::lock_guard<std::mutex> g(lock_);
      said_.push_back(n);
    });
  }
  ~Notes() { setNoticeHandler(nullptr); }
  std::ptrdiff_t count(const std::string& text) const {
    std::lock_guard<std::mutex> g(lock_);
    return std::count(said_.begin(), said_.end(), text);
  }
  std::string last() const {
    std::lock_guard<std::mutex> g(lock_);
    return said_.empty() ? std::string() : said_.back();
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> said_;
};

class Rigctld : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::findProgram("rigctld").empty())
      GTEST_SKIP() << "rigctld not installed (Debian package libhamlib-utils; tools/setup.sh installs it)";
    port_ = testing::freeLoopbackPort();
    ASSERT_GT(port_, 0);
    installConsole(std::make_unique<MemoryConsole>());  // the tuning marks
  }
  void TearDown() override {
    ioSpace().attach(kPort, std::make_unique<NoInput>("none"));
    installConsole(nullptr);
  }

  // The receiver on COM3 = tcp:127.0.0.1:port, as TRACKCOM3 would give it.
  std::unique_ptr<Scanner> receiver() {
    ioSpace().attach(kPort, makeTcpInput("COM3", "127.0.0.1:" + std::to_string(port_)));
    line_ = std::make_unique<comport>(kPort);
    const ScannerModelInfo* m = findScannerModel("RIGCTL");
    return std::unique_ptr<Scanner>(m->create(line_.get(), m->defaultBaud));
  }
  // Sends the stored command until the daemon reports `hz` (bounded); each
  // send is timed so that a stall fails even when the poll would succeed.
  bool sendUntilTuned(Scanner& s, const ChannelTuning& a, const std::string& hz) {
    return testing::pollUntil(
        [&] {
          const auto t0 = std::chrono::steady_clock::now();
          s.sendCommand(a);
          longestSend_ = std::max(longestSend_, std::chrono::steady_clock::now() - t0);
          return ask(port_, "f\n") == hz + "\n";
        },
        10s, 20ms);
  }

  int port_ = 0;
  // The port's own thread says some of them: kept until the port is gone (TearDown).
  Notes notes_;
  std::unique_ptr<comport> line_;
  std::chrono::steady_clock::duration longestSend_{};
};

TEST_F(Rigctld, TuneParkModeAndLevelsReachTheDaemon) {
  auto daemon = startRigctld(port_);
  ASSERT_TRUE(daemon->ready()) << daemon->errSoFar();
  auto s = receiver();
  s->parkChannel = channel("cdv854.0000");
  s->makeTuneCommand(s->parkChannel);
  s->parkDefined = 1;
  ChannelTuning a = channel("   851.0125"), low = channel("    51.9875");
  s->makeTuneCommand(a);
  s->makeTuneCommand(low);

  s->tuneTo(&a);
  EXPECT_TRUE(testing::pollUntil([&] { return ask(port_, "f\n") == "851012500\n"; }, 5s));
  EXPECT_TRUE(testing::pollUntil([&] { return ask(port_, "m\n", 2).substr(0, 3) == "FM\n"; }, 5s));  // from the start-up command
  // The daemon sometimes closes a connection just after another one went
  // away, and what is sent while the port reconnects is dropped: each step
  // is sent again until the daemon reports it.
  s->tuneTo(&low);
  EXPECT_TRUE(sendUntilTuned(*s, low, "51987500"));
  s->tuneTo(nullptr);
  EXPECT_TRUE(sendUntilTuned(*s, s->parkChannel, "854000000"));

  EXPECT_TRUE(testing::pollUntil(
      [&] {
        s->setVolume(255);
        return ask(port_, "l AF\n") == "1.000000\n";
      },
      10s, 20ms));
  s->setSquelch(51);
  // Asked until it answers: the daemon sometimes closes a new connection at
  // once just after another one went away.
  EXPECT_TRUE(testing::pollUntil(
      [&] {
        s->setSquelch(51);
        return ask(port_, "l SQL\n") == "0.200000\n";
      },
      10s, 20ms))
      << ask(port_, "l SQL\n");
}

TEST_F(Rigctld, AbsentKilledAndRestartedDaemon) {
  Notes& notes = notes_;
  const std::string name = "COM3: tcp:127.0.0.1:" + std::to_string(port_) + ": ";

  auto s = receiver();  // nobody there yet
  EXPECT_EQ(notes.count(name + "Connection refused"), 1);
  ChannelTuning a = channel("   851.0125"), b = channel("   852.5000");
  s->makeTuneCommand(a);
  s->makeTuneCommand(b);

  auto daemon = startRigctld(port_);
  ASSERT_TRUE(daemon->ready()) << daemon->errSoFar();
  EXPECT_TRUE(sendUntilTuned(*s, a, "851012500"));
  // At least once: a daemon busy with the test's own queries may drop a
  // fresh connection, and the port then connects again by itself.
  EXPECT_GE(notes.count(name + "connected"), 1);

  s->setVolume(200);
  EXPECT_TRUE(testing::pollUntil([&] { return ask(port_, "l AF\n") == "0.784000\n"; }, 5s));

  const auto connected = notes.count(name + "connected");
  const auto closed = notes.count(name + "connection closed by the peer");
  daemon->kill();
  EXPECT_TRUE(testing::pollUntil(
      [&] { return notes.count(name + "connection closed by the peer") > closed; }, 5s));
  s->sendCommand(b);  // while the daemon is away: lost on the wire, kept for the restore
  EXPECT_EQ(notes.count(name + "connected"), connected);

  daemon = startRigctld(port_);
  ASSERT_TRUE(daemon->ready()) << daemon->errSoFar();
  // Nothing more is sent: the port finds the daemon and restores mode,
  // frequency and volume by itself.
  EXPECT_TRUE(testing::pollUntil([&] { return ask(port_, "f\n") == "852500000\n"; }, 5s)) << ask(port_, "f\n");
  EXPECT_TRUE(testing::pollUntil([&] { return ask(port_, "l AF\n") == "0.784000\n"; }, 5s));
  EXPECT_TRUE(testing::pollUntil([&] { return notes.last() == name + "connected"; }, 5s));
  // A connect is bounded by half a second; nothing ever waits on the daemon's replies.
  EXPECT_LT(longestSend_, 2s);
}

}  // namespace
}  // namespace ltr
