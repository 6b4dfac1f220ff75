// What the tracker says on its screen and after it, in a real terminal (tmux,
// 80 x 43) on the bundled busy site: a receiver's port and an MQTT broker
// that go away and come back are said on row 43 while it runs, the key
// table comes and goes with ? and F1, and the end summary counts the calls
// the event stream saw and names the files kept and not kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/daemon.h"
#include "tests/support/files.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

using ltr::testing::paneRow;
using ltr::testing::pollUntil;
using ltr::testing::readFile;
using namespace std::chrono_literals;

const std::string kSamples = LTR_SOURCE_DIR "/samples/tracker/";

class TalveskScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ltr::testing::findProgram("tmux").empty()) GTEST_SKIP() << "tmux not installed";
    for (const char* f : {"0001Sys.txt", "0001Grp.txt"}) dir_.write(f, readFile(kSamples + f));
  }

  // talvesk on the busy site's audio at its own pace with `env` before it.
  void start(const std::string& env) {
    tmux_.emplace("ltr-screen-" + std::to_string(::getpid()) + "-" + std::to_string(runs_++), "tv");
    const std::string inner = "cd '" + dir_.path().string() + "' && TRACKCOM1=audio:" + kSamples + "busy.flac " +
                              env + " " LTR_BINARY_DIR "/talvesk >out.txt 2>err.txt; echo $? > rc.txt; exec sleep 60";
    ASSERT_TRUE(tmux_->start(inner));
  }
  std::string showing(const std::string& text, std::chrono::milliseconds limit = 20s) {
    std::string pane;
    EXPECT_TRUE(pollUntil([&] { return (pane = tmux_->pane()).find(text) != std::string::npos; }, limit, 50ms))
        << text << "\n" << pane;
    return pane;
  }
  // Row 43 once it holds `text`; as it is at the deadline.
  std::string messageRowWith(const std::string& text, std::chrono::milliseconds limit = 15s) {
    std::string row;
    EXPECT_TRUE(pollUntil([&] { return (row = paneRow(tmux_->pane(), 43)).find(text) != std::string::npos; }, limit,
                          50ms))
        << text << "\n" << tmux_->pane();
    return row;
  }
  int exitCode() {
    EXPECT_TRUE(pollUntil([&] { return !dir_.read("rc.txt").empty(); }, 15s)) << tmux_->pane();
    const std::string rc = dir_.read("rc.txt");
    return rc.empty() ? -1 : std::stoi(rc);
  }

  ltr::testing::TempDir dir_{"talvesk-screen"};
  std::optional<ltr::testing::TmuxSession> tmux_;
  int runs_ = 0;
};

TEST_F(TalveskScreen, AReceiverPortThatGoesAndComesBackIsSaidOnRow43) {
  if (ltr::testing::findProgram("rigctld").empty()) GTEST_SKIP() << "rigctld not installed (libhamlib-utils)";
  const int port = ltr::testing::freeLoopbackPort();
  ASSERT_GT(port, 0);
  const std::vector<std::string> rig = {"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port)};
  auto daemon = std::make_unique<ltr::testing::Daemon>(rig, port);
  ASSERT_TRUE(daemon->ready()) << daemon->errSoFar();
  start("TRACKSCAN=RIGCTL TRACKSCANPORT=COM2 TRACKCOM2=tcp:127.0.0.1:" + std::to_string(port));
  showing("Scanner: RIGCTL");
  showing("Title: Riverside County Trunk");

  // Gone: said when the next command finds no daemon (the site's calls move
  // the receiver every few seconds).
  daemon->kill();
  const std::string where = "COM2: tcp:127.0.0.1:" + std::to_string(port);
  const std::string lost = messageRowWith(where);
  // Back on the same port: said again, differently.
  daemon = std::make_unique<ltr::testing::Daemon>(rig, port);
  ASSERT_TRUE(daemon->ready()) << daemon->errSoFar();
  std::string back;
  EXPECT_TRUE(pollUntil(
      [&] {
        back = paneRow(tmux_->pane(), 43);
        return back.find(where) != std::string::npos && back != lost;
      },
      15s, 50ms))
      << lost << "\n" << tmux_->pane();
  tmux_->type("qq");
  EXPECT_EQ(exitCode(), 0);
  // And again once the terminal is back.
  const std::string err = dir_.read("err.txt");
  EXPECT_NE(err.find(where), std::string::npos) << err;
}

TEST_F(TalveskScreen, AnMqttBrokerThatGoesAndComesBackIsSaidOnRow43) {
  if (const std::string why = ltr::testing::mosquittoMissing(); !why.empty()) GTEST_SKIP() << why;
  const int port = ltr::testing::freeLoopbackPort();
  ASSERT_GT(port, 0);
  ltr::testing::TempDir brokerDir{"talvesk-screen-broker"};
  ltr::testing::MqttBroker broker(brokerDir, port);
  ASSERT_TRUE(broker.start()) << broker.log();
  start("TRACKSCAN=NONE TRACKMQTT=mqtt://127.0.0.1:" + std::to_string(port) + "/ltr");
  showing("Title: Riverside County Trunk");
  broker.stop();
  messageRowWith("TRACKMQTT: lost the broker at 127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(broker.start()) << broker.log();
  messageRowWith("TRACKMQTT: connected again to 127.0.0.1:" + std::to_string(port));
  tmux_->type("qq");
  EXPECT_EQ(exitCode(), 0);
}

TEST_F(TalveskScreen, QuestionMarkAndF1ShowTheKeyTableUntilAnyKey) {
  start("TRACKSCAN=NONE");
  showing("Title: Riverside County Trunk");
  std::string pane = showing("?=Hlp");
  EXPECT_NE(paneRow(pane, 42).find("space=More ?=Hlp"), std::string::npos) << paneRow(pane, 42);
  tmux_->type(" ");
  pane = showing("?=Help");
  EXPECT_NE(paneRow(pane, 42).find("Thresh u=Fast space=More ?=Help"), std::string::npos) << paneRow(pane, 42);
  tmux_->type(" ");
  showing("?=Hlp");

  struct Case {
    const char* open;  // a tmux key name
    const char* close;
  } cases[] = {{"?", "x"}, {"F1", "Up"}, {"F1", "Escape"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.open) + " then " + c.close);
    // Each screen is read once it is drawn whole: the terminal takes a
    // redraw in pieces.
    tmux_->key(c.open);
    const auto helpShown = [&] {
      pane = tmux_->pane();
      return pane.find(" Keys: any key goes back ") != std::string::npos &&
             pane.find("  Enter stores all; Esc stores nothing.") != std::string::npos &&
             paneRow(pane, 42).find("Any key goes back to the menu") != std::string::npos;
    };
    EXPECT_TRUE(pollUntil(helpShown, 10s, 50ms)) << pane;
    EXPECT_NE(pane.find("hold the call heard; again: search"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Form (ID Title Prty Color): typing overwrites"), std::string::npos) << pane;
    EXPECT_EQ(pane.find(" Detail Log "), std::string::npos) << pane;
    tmux_->key(c.close);
    // Back as it was: nothing held, no quit prompt, the table gone.
    const auto helpGone = [&] {
      pane = tmux_->pane();
      return pane.find(" Detail Log ") != std::string::npos && pane.find("Keys: any key") == std::string::npos &&
             pane.find("Enter stores all") == std::string::npos &&
             paneRow(pane, 42).find("h=Hold/srch") != std::string::npos;
    };
    EXPECT_TRUE(pollUntil(helpGone, 10s, 50ms)) << pane;
  }
  tmux_->type("qx");
  EXPECT_EQ(exitCode(), 0);
  const std::string out = dir_.read("out.txt");
  EXPECT_NE(out.find("files left as they were (quit without saving):\n  " + dir_.path().string() + "/0001Sys.txt\n"),
            std::string::npos)
      << out;
}

TEST_F(TalveskScreen, AReceiverWithNothingBehindItsPortIsSaidOnRow43) {
  start("TRACKSCAN=AR5000 TRACKSCANPORT=COM2 TRACKCOM2=none");
  showing("Title: Riverside County Trunk");
  messageRowWith("No receiver on COM2: nothing attached there, so no receiver moves");
  tmux_->type("qq");
  EXPECT_EQ(exitCode(), 0);
}

// The monitor says the same notices on its bottom row.
TEST_F(TalveskScreen, TheMonitorSaysABrokerGoneAndBackOnItsBottomRow) {
  if (const std::string why = ltr::testing::mosquittoMissing(); !why.empty()) GTEST_SKIP() << why;
  const int port = ltr::testing::freeLoopbackPort();
  ASSERT_GT(port, 0);
  ltr::testing::TempDir brokerDir{"quorvex-screen-broker"};
  ltr::testing::MqttBroker broker(brokerDir, port);
  ASSERT_TRUE(broker.start()) << broker.log();
  tmux_.emplace("ltr-screen-q-" + std::to_string(::getpid()), "tv");
  ASSERT_TRUE(tmux_->start("cd '" + dir_.path().string() + "' && TRACKCOM1=audio:" LTR_SOURCE_DIR
                           "/samples/audio/regular.flac TRACKMQTT=mqtt://127.0.0.1:" + std::to_string(port) +
                           "/ltr " LTR_BINARY_DIR "/quorvex 2>err.txt; echo $? > rc.txt; exec sleep 60"));
  showing("Exit: Space or Esc");
  broker.stop();
  messageRowWith("TRACKMQTT: lost the broker at 127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(broker.start()) << broker.log();
  messageRowWith("TRACKMQTT: connected again to 127.0.0.1:" + std::to_string(port));
  tmux_->key("Escape");
  EXPECT_EQ(exitCode(), 0);
}

// No terminal at all: the summary still comes, with the calls the event
// stream counted and the one file that could not be saved.
TEST(TalveskSummary, CallsSeenAreTheEventStreamsAndAFileNotSavedIsNamed) {
  ltr::testing::TempDir dir{"talvesk-summary"};
  dir.write("0001Sys.txt", readFile(kSamples + std::string("0001Sys.txt")));
  std::filesystem::create_directory(dir.path() / "0001Grp.txt");  // cannot be read, so is not written over
  ltr::testing::Command c;
  c.argv = {LTR_BINARY_DIR "/talvesk"};
  c.env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TRACKCONSOLE=none", "TRACKPACE=fast", "TRACKSTARTTIME=1100000000",
           "TRACKCOM1=audio:" + kSamples + "busy.flac", "TRACKSCAN=NONE", "TRACKEVENTS=events.jsonl"};
  c.cwd = dir.path();
  c.limit = 30s;
  const ltr::testing::Outcome o = ltr::testing::run(c);
  EXPECT_EQ(o.exitCode, 1) << o.err;  // a file not saved
  std::istringstream events(dir.read("events.jsonl"));
  unsigned starts = 0;
  for (std::string l; std::getline(events, l);) starts += l.find("\"type\":\"call_start\"") != std::string::npos;
  ASSERT_GT(starts, 10u);
  // The recording's two minutes, on its own clock.
  EXPECT_TRUE(o.out.rfind("Ran 0:01:5", 0) == 0 || o.out.rfind("Ran 0:02:0", 0) == 0) << o.out;
  EXPECT_NE(o.out.find(". Calls seen: " + std::to_string(starts) + ".\n"), std::string::npos) << o.out;
  const std::string folder = dir.path().string() + "/";
  EXPECT_NE(o.out.find("Site 0001 (Riverside County Trunk): " + std::to_string(starts) + " calls, files saved:\n  " +
                       folder + "0001Sys.txt\n  " + folder + "0001Grp.txt (not saved, above)\n  " + folder +
                       "0001Ids.txt\n  " + folder + "0001Ptch.txt\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.err.find("0001Grp.txt: not saved: "), std::string::npos) << o.err;
}

}  // namespace
