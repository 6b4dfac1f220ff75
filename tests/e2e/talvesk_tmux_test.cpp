// talvesk in a real terminal (tmux, 80 x 43) on the bundled busy site at
// real pace: the screen with channel lines and calls, the keys a user
// presses, and what ends up in the site's files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/pty_receiver.h"
#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

using ltr::testing::Outcome;
using ltr::testing::pollUntil;
using ltr::testing::readFile;
using namespace std::chrono_literals;

const std::string kSamples = LTR_SOURCE_DIR "/samples/tracker/";

class Tmux {
 public:
  explicit Tmux(std::string socket) : socket_(std::move(socket)) {}
  ~Tmux() { run({"kill-server"}); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  Outcome run(std::vector<std::string> args) const {
    ltr::testing::Command c;
    c.argv = {"tmux", "-L", socket_};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.inheritEnv = true;
    c.limit = 10s;
    return ltr::testing::run(c);
  }
  // Literal text, then keys by their tmux names.
  void type(const std::string& text) const { run({"send-keys", "-t", "tv", "-l", text}); }
  void key(const std::string& name) const { run({"send-keys", "-t", "tv", name}); }
  std::string pane() const { return run({"capture-pane", "-p", "-t", "tv"}).out; }

 private:
  std::string socket_;
};

class TalveskTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ltr::testing::run(ltr::testing::shell("command -v tmux")).exitCode != 0) GTEST_SKIP() << "tmux not installed";
    ASSERT_TRUE(receiver_.ok());
    for (const char* f : {"0001Sys.txt", "0001Grp.txt"}) dir_.write(f, readFile(kSamples + f));
  }

  // talvesk on the busy site's audio at its own pace, the receiver on COM2;
  // the pane stays open afterwards so the exit code can be read.
  void start(int rows = 43, const std::string& input = "audio:" + kSamples + "busy.flac",
             const std::string& extraEnv = "") {
    std::remove((dir_ / "rc.txt").c_str());
    tmux_.emplace("ltr-tv-" + std::to_string(::getpid()) + "-" + std::to_string(runs_++));
    const std::string inner = "cd '" + dir_.path().string() + "' && " + extraEnv + " TRACKCOM1=" + input +
                              " TRACKCOM2=" + receiver_.path() +
                              " TRACKSCANPORT=COM2 TRACKSCAN=AR5000 TRACKSCANPARK=999.9875 " LTR_BINARY_DIR
                              "/talvesk 2>err.txt; echo $? > rc.txt; exec sleep 60";
    ASSERT_EQ(tmux_->run({"new-session", "-d", "-s", "tv", "-x", "80", "-y", std::to_string(rows), inner}).exitCode, 0);
  }
  // The pane once it shows every one of `texts`; as it is at the deadline.
  std::string showing(std::initializer_list<std::string> texts, std::chrono::milliseconds limit = 20s) {
    std::string pane;
    const bool all = pollUntil(
        [&] {
          pane = tmux_->pane();
          for (const std::string& t : texts)
            if (pane.find(t) == std::string::npos) return false;
          return true;
        },
        limit, 50ms);
    EXPECT_TRUE(all) << pane;
    return pane;
  }
  int exitCode() {
    EXPECT_TRUE(pollUntil([&] { return !dir_.read("rc.txt").empty(); }, 15s)) << tmux_->pane();
    const std::string rc = dir_.read("rc.txt");
    return rc.empty() ? -1 : std::stoi(rc);
  }
  static std::string row(const std::string& pane, int n) {
    std::size_t at = 0;
    for (int i = 1; i < n && at != std::string::npos; ++i) at = pane.find('\n', at) + 1;
    return at == std::string::npos ? "" : pane.substr(at, pane.find('\n', at) - at);
  }

  ltr::testing::TempDir dir_{"talvesk-tmux"};
  ltr::testing::PtyReceiver receiver_;
  std::optional<Tmux> tmux_;
  int runs_ = 0;
};

TEST_F(TalveskTmux, CallsOnScreenKeysForHoldThresholdAndTitleThenSaveAndQuit) {
  start();
  // The site identified, its channel lines with a titled call on them.
  std::string pane = showing({"LTR Regular", "Title: Riverside County Trunk", "  v851.0375", " G "});
  EXPECT_NE(row(pane, 42).find("h=Hold/srch"), std::string::npos) << pane;

  // Hold a group by its ID, then back to searching.
  tmux_->type("m");
  showing({"Group ID: 0x"});
  tmux_->type("0201");
  pane = showing({"Holding: "});
  EXPECT_NE(row(pane, 3).find("Fire Dispatch"), std::string::npos) << row(pane, 3);
  EXPECT_NE(row(pane, 42).find("H=Hold/srch"), std::string::npos);
  tmux_->type("h");
  showing({"Searching"});

  // The threshold entry: one digit over "50", then Enter.
  tmux_->type("t");
  showing({"set scan threshold"});
  tmux_->type("3");
  tmux_->key("Enter");
  showing({"Scan Threshold set. Audio will not be monitored for prty > 30"});

  // A group's title and priority in the designation form.
  tmux_->type("g");
  showing({"Group ID: 0x"});
  tmux_->type("0503");  // a group the file does not name
  showing({"Title"});
  tmux_->type("Bridge Crew");
  tmux_->key("Tab");
  tmux_->type("5");
  tmux_->key("Enter");
  showing({"Bridge Crew"});

  tmux_->type("s");
  showing({"Saved "});
  EXPECT_NE(dir_.read("0001Grp.txt").find("0503,7,5,\"Bridge Crew\""), std::string::npos) << dir_.read("0001Grp.txt");

  // Quit, saving again at the end.
  tmux_->type("q");
  showing({"enter X to quit without saving"});
  tmux_->type("q");
  EXPECT_EQ(exitCode(), 0) << dir_.read("err.txt");
  const std::string sys = dir_.read("0001Sys.txt");
  EXPECT_NE(sys.find("THRESHOLD=30\n"), std::string::npos) << sys;
  EXPECT_NE(sys.find("  v851.0375,2,"), std::string::npos) << sys;
  // The receiver was steered, and released at the end.
  const std::string bytes = receiver_.receivedAtEnd();
  EXPECT_NE(bytes.find("RF0851"), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "EX\r");

  // Again, changing the threshold and leaving without saving: the files
  // stay as the first run left them, with the title kept.
  tmux_.reset();
  start();
  showing({"LTR Regular", "Title: Riverside County Trunk"});
  tmux_->type("t");
  showing({"set scan threshold"});
  tmux_->type("70");
  showing({"prty > 70"});
  tmux_->type("q");
  showing({"enter X to quit without saving"});
  tmux_->type("x");
  EXPECT_EQ(exitCode(), 0) << dir_.read("err.txt");
  EXPECT_EQ(dir_.read("0001Sys.txt"), sys);
  EXPECT_NE(dir_.read("0001Grp.txt").find("0503,7,5,\"Bridge Crew\""), std::string::npos);
}

// One long call of a titled group; the user makes it worse than the
// threshold while it talks, from the group the receiver is on.
TEST_F(TalveskTmux, AnEditOfTheGroupBeingHeardTakesEffectOnItsCallAtOnce) {
  dir_.write("0001Sys.txt", "Edit Site\n   851.0125,1\n   851.0375,2\n");
  dir_.write("0001Grp.txt", "010a,7,20,\"Fire\"\n");
  dir_.write("long.scn", "protocol regular\nduration 24\nsite area=1\n0.2 idle channel=2 free=1 count=8\n"
                         "2.0 call for=21 channel=1 home=1 group=10 free=2\n");
  ASSERT_EQ(ltr::testing::run(ltr::testing::shell("cd '" + dir_.path().string() + "' && " LTR_BINARY_DIR
                                                  "/ltrgen long.scn --edges long.edges"))
                .exitCode,
            0);
  start(43, "edges:long.edges", "TRACKEVENTS=events.jsonl");
  showing({"LTR Regular", "Fire"});
  ASSERT_TRUE(pollUntil([&] { return receiver_.received().find("RF0851012500") != std::string::npos; }, 10s));
  tmux_->type("g");
  showing({"Group ID: 0x010a"});  // the group being heard
  tmux_->key("Enter");
  showing({"Title"});
  tmux_->type("Fire Ops");
  tmux_->key("Tab");
  tmux_->type("70");
  tmux_->key("Enter");
  // Redrawn at once, and parked by the next update, long before the call ends.
  showing({"  v851.0125 70 Fire Ops"});
  ASSERT_TRUE(pollUntil([&] { return receiver_.received().find("RF0999987500") != std::string::npos; }, 10s));
  tmux_->type("qq");
  EXPECT_EQ(exitCode(), 0) << dir_.read("err.txt");
  // In the events: the call's new priority, then the park, then its end.
  const std::string events = dir_.read("events.jsonl");
  const std::size_t update = events.find("\"type\":\"call_update\"");
  const std::size_t parked = events.find("\"state\":\"parked\"");
  ASSERT_NE(update, std::string::npos) << events;
  EXPECT_NE(events.find("\"title\":\"Fire Ops\",\"priority\":70", update), std::string::npos) << events;
  ASSERT_NE(parked, std::string::npos) << events;
  EXPECT_LT(update, parked);
  EXPECT_LT(parked, events.find("\"type\":\"call_end\""));
  EXPECT_NE(dir_.read("0001Grp.txt").find("010a,7,70,\"Fire Ops\""), std::string::npos) << dir_.read("0001Grp.txt");
}

// The two-receiver set-up as the README writes it: an RTL dongle's rtl_fm,
// fixed on a channel of the site, pipes its audio at its own rate (24 kHz)
// into the slicer, its chatter on standard error sent to a file; the
// receiver on COM2 is steered. rtl_fm is stood in for by a script that
// says what it says at start and goes on talking while it streams the site,
// with the dongle's frequency error (a DC offset) and the site's clock error.
TEST_F(TalveskTmux, AnRtlFmPipeAtItsOwnRateIsTrackedAndItsChatterStaysOffTheScreen) {
  dir_.write("rtl_fm", "#!/bin/sh\n"
                       "rate=24000\n"
                       "while [ $# -gt 0 ]; do [ \"$1\" = -s ] && rate=$2; shift; done\n"
                       "cat >&2 <<EOF\n"
                       "Found 1 device(s):\n"
                       "  0:  Realtek, RTL2838UHIDIR, SN: 00000001\n\n"
                       "Using device 0: Generic RTL2832U OEM\n"
                       "Found Rafael Micro R820T tuner\n"
                       "Tuner gain set to automatic.\n"
                       "Tuned to 851264500 Hz.\n"
                       "Sampling at 1008000 S/s.\n"
                       "Output at $rate Hz.\n"
                       "EOF\n"
                       "(while echo 'still tuned to 851264500 Hz' >&2; do sleep 0.2; done) &\n"
                       LTR_BINARY_DIR "/ltrgen " LTR_SOURCE_DIR "/samples/tracker/busy.scn --pcm --rate \"$rate\" "
                       "--ebn0 18 --voice -2 --ppm 30 --dc 0.3 --seed 29 --duration 60\n"
                       "kill $!\n");
  std::filesystem::permissions(dir_ / "rtl_fm", std::filesystem::perms::owner_all);
  start(43, "audio:-", "./rtl_fm -M fm -f 851.0125M -s 24000 -p 0 - 2>rtl_fm.log | TRACKAUDIORATE=24000");

  std::string pane = showing({"LTR Regular", "Title: Riverside County Trunk", " G "});
  ASSERT_TRUE(pollUntil([&] { return receiver_.received().find("RF0851") != std::string::npos; }, 10s));
  // Once the stand-in has said more since, the screen is still the tracker's alone.
  ASSERT_TRUE(pollUntil(
      [&] {
        const std::string log = dir_.read("rtl_fm.log");
        std::size_t n = 0;
        for (std::size_t at = log.find("still tuned"); at != std::string::npos; at = log.find("still tuned", at + 1)) ++n;
        return n >= 10;
      },
      10s));
  pane = tmux_->pane();
  for (const char* chatter : {"Found 1 device", "Tuner gain", "still tuned", "Output at"})
    EXPECT_EQ(pane.find(chatter), std::string::npos) << chatter << "\n" << pane;
  EXPECT_EQ(row(pane, 1).rfind("LTR Regular", 0), 0u) << pane;
  EXPECT_EQ(row(pane, 2).rfind("SysId: 0001", 0), 0u) << pane;
  EXPECT_NE(row(pane, 41).find(" Command / Response Area "), std::string::npos) << pane;
  EXPECT_NE(row(pane, 42).find("h=Hold/srch"), std::string::npos) << pane;
  EXPECT_NE(dir_.read("rtl_fm.log").find("Tuner gain set to automatic."), std::string::npos);

  tmux_->type("qq");
  EXPECT_EQ(exitCode(), 0) << dir_.read("err.txt");
  EXPECT_NE(dir_.read("0001Sys.txt").find("  v851.0375,2"), std::string::npos) << dir_.read("0001Sys.txt");
}

TEST_F(TalveskTmux, ResizedBelowFortyThreeRowsAndBackItKeepsRunning) {
  start();
  showing({"LTR Regular", "Title: Riverside County Trunk"});
  tmux_->run({"resize-window", "-t", "tv", "-y", "25"});
  tmux_->run({"resize-window", "-t", "tv", "-y", "20", "-x", "60"});
  // Keys go on being taken while the terminal is small.
  tmux_->type("t");
  tmux_->type("4");
  tmux_->key("Enter");
  tmux_->run({"resize-window", "-t", "tv", "-y", "43", "-x", "80"});
  // The console repaints the whole screen with a key read after the
  // terminal has grown again: 'w' is no command, so it is pressed until then.
  tmux_->type("q");
  std::string pane;
  const bool whole = pollUntil(
      [&] {
        tmux_->type("w");
        pane = tmux_->pane();
        return pane.find("enter X to quit without saving") != std::string::npos &&
               pane.find("Scan Threshold set. Audio will not be monitored for prty > 40") != std::string::npos &&
               pane.find(" Command / Response Area ") != std::string::npos &&
               pane.find("Title: Riverside County Trunk") != std::string::npos;
      },
      15s, 200ms);
  EXPECT_TRUE(whole) << pane;
  tmux_->type("q");
  EXPECT_EQ(exitCode(), 0) << dir_.read("err.txt");
  EXPECT_NE(dir_.read("0001Sys.txt").find("THRESHOLD=40\n"), std::string::npos);
}

TEST_F(TalveskTmux, ATerminalOfTwentyFiveRowsIsRefusedBeforeAnythingIsDrawn) {
  start(25);
  showing({"need 43 row mode!", "hit return..."});
  tmux_->key("Enter");
  EXPECT_EQ(exitCode(), 1);
  EXPECT_EQ(dir_.read("0001Sys.txt"), readFile(kSamples + "0001Sys.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "1234Page.txt"));  // no model was built
}

TEST_F(TalveskTmux, KeysTypedFasterThanTheyAreHandledAreAllTakenInOrder) {
  start();
  showing({"LTR Regular", "Title: Riverside County Trunk"});
  // One send: the threshold entry (its stray 't's ignored), 200 keys that
  // are no command, then quit and save.
  tmux_->type("ttt25" + std::string(200, 'w') + "qq");
  EXPECT_EQ(exitCode(), 0) << dir_.read("err.txt");
  EXPECT_NE(dir_.read("0001Sys.txt").find("THRESHOLD=25\n"), std::string::npos) << dir_.read("0001Sys.txt");
}

TEST_F(TalveskTmux, TheEndOfARealPaceRecordingIsSaidAndTheScreenStaysUntilTheQuitKeys) {
  const std::string edges = (dir_ / "short.edges").string();
  ASSERT_EQ(ltr::testing::run(ltr::testing::shell(LTR_BINARY_DIR "/ltrgen " + kSamples + "busy.scn --edges '" + edges +
                                                  "' --duration 6"))
                .exitCode,
            0);
  start(43, "edges:" + edges);
  std::string pane = showing({"edges:short.edges: end of input.  q then q to leave", "Title: Riverside County Trunk"});
  EXPECT_NE(row(pane, 43).find("edges:short.edges: end of input.  q then q to leave"), std::string::npos) << pane;
  EXPECT_NE(row(pane, 42).find("h=Hold/srch"), std::string::npos) << pane;
  tmux_->type("q");
  showing({"enter X to quit without saving"});
  tmux_->type("q");
  EXPECT_EQ(exitCode(), 0) << dir_.read("err.txt");
}

TEST_F(TalveskTmux, AnEdgeRecordingThatCannotBeWrittenIsShownWhileTheTrackerRuns) {
  start(43, "audio:" + kSamples + "busy.flac", "TRACKEDGELOG=/dev/full");
  const std::string pane = showing({"/dev/full: No space left on device", "Title: Riverside County Trunk"});
  EXPECT_EQ(row(pane, 43).rfind("/dev/full: No space left on device", 0), 0u) << pane;
  tmux_->type("qq");
  const int rc = exitCode();
  EXPECT_NE(rc, 0);
  EXPECT_NE(rc, -1);
  EXPECT_NE(dir_.read("err.txt").find("/dev/full: No space left on device"), std::string::npos) << dir_.read("err.txt");
}

TEST_F(TalveskTmux, AnUnreadableSiteFileIsShownAndSaidAgainOnceTheTerminalIsBack) {
  std::filesystem::remove(dir_ / "0001Grp.txt");
  std::filesystem::create_directory(dir_ / "0001Grp.txt");
  start();
  showing({"NOT READ: 0001Grp.txt: Is a directory", "Title: Riverside County Trunk"});
  showing({" G "});  // a call, its group new to the list that cannot be saved
  tmux_->type("qq");
  EXPECT_EQ(exitCode(), 1);
  const std::string err = dir_.read("err.txt");
  EXPECT_NE(err.find("0001Grp.txt: Is a directory (kept as it is; not saved over)\n"), std::string::npos) << err;
  EXPECT_NE(err.find("0001Grp.txt: not saved: it could not be read when the site was opened\n"), std::string::npos)
      << err;
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "0001Grp.txt"));
  EXPECT_NE(dir_.read("0001Sys.bak"), "");  // the rest saved as ever
}

}  // namespace
