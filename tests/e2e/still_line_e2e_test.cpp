// Transmissions that end on their last frame, as on the air (the carrier
// drops and the slicer's line stays still), and quiet stretches of seconds
// and of hours: both programs on edge logs and audio, through the paths a
// user takes. The last frame of a transmission is logged and followed at
// its air time, not at the next key-up; and one log gives the same calls
// and receiver commands at fast pace as at real pace.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_receiver.h"
#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

using ltr::testing::Command;
using ltr::testing::Outcome;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr double kStart = 1100000000;  // TRACKSTARTTIME
constexpr double kBitSeconds = 1 / 297.62;
constexpr double kUpdateSeconds = 16 * 0.143;

constexpr const char* kSiteFile = "Test Site\nMAP=55555555\n   851.0125,1\n   851.0375,2\n   851.0625,3\n";

// Two calls 60 s apart; each transmission ends on its last frame.
constexpr const char* kTwoCalls = R"(protocol regular
duration 70
site area=1
1.0  call for=3 channel=1 home=1 group=10 free=2
63.0 call for=3 channel=2 home=2 group=20 free=3
)";

std::vector<json> eventsOf(const std::string& text) {
  std::vector<json> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) v.push_back(json::parse(l));
  return v;
}

std::vector<json> ofType(const std::vector<json>& events, const std::string& type) {
  std::vector<json> v;
  for (const json& e : events)
    if (e["type"] == type) v.push_back(e);
  return v;
}

// Seconds since 1970 of an event's "2004-11-09T11:33:22.017Z".
double secondsOf(const json& e) {
  const std::string t = e["time"];
  std::tm tm{};
  std::istringstream in(t.substr(0, 19));
  in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
  return static_cast<double>(timegm(&tm)) + std::stod(t.substr(19, 4));
}

struct Frame {
  double at;  // seconds from the start
  std::string hex;
};

std::vector<Frame> truthOf(const std::string& text) {
  std::vector<Frame> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (l.empty() || l[0] == '#') continue;
    std::istringstream f(l);
    Frame fr;
    std::string protocol;
    f >> fr.at >> protocol >> fr.hex;
    v.push_back(fr);
  }
  return v;
}

class StillLine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(receiver_.ok()); }

  // The scenario as an edge log or as audio ("edges" or "audio"), with its truth.
  std::string generate(const std::string& scenario, const std::string& kind) {
    dir_.write("site.scn", scenario);
    const std::string out = kind == "edges" ? "site.edges" : "site.flac";
    Command c;
    c.argv = {LTR_BINARY_DIR "/ltrgen", "site.scn", "--" + kind, out, "--truth", "truth.txt"};
    if (kind == "audio") c.argv.insert(c.argv.end(), {"--ebn0", "20"});
    c.env = {"PATH=/usr/bin:/bin"};
    c.cwd = dir_.path();
    const Outcome o = ltr::testing::run(c);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    return kind + ":" + out;
  }

  Command program(const char* name, const std::string& input, const std::string& pace) const {
    Command c;
    c.argv = {std::string(LTR_BINARY_DIR "/") + name};
    c.env = {"PATH=/usr/bin:/bin",   "TZ=UTC",           "TRACKCONSOLE=none",     "TRACKPACE=" + pace,
             "TRACKSTARTTIME=1100000000", "TRACKCOM1=" + input, "TRACKEVENTS=events.jsonl"};
    if (std::string(name) == "talvesk")
      c.env.insert(c.env.end(), {"TRACKCOM2=" + receiver_.path(), "TRACKSCANPORT=COM2", "TRACKSCAN=AR5000",
                                 "TRACKSCANPARK=999.9875"});
    c.cwd = dir_.path();
    c.limit = 30s;
    return c;
  }

  std::vector<json> runFast(const char* name, const std::string& input) {
    std::filesystem::remove(dir_ / "events.jsonl");
    const Outcome o = ltr::testing::run(program(name, input, "fast"));
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
    return eventsOf(dir_.read("events.jsonl"));
  }

  // The tuning commands the receiver got, "851.0125" or "park", the
  // start-up's own parks left out.
  std::vector<std::string> tunings() {
    std::vector<std::string> v;
    const std::string bytes = receiver_.receivedAtEnd();
    receiver_.forget();
    for (std::size_t at = bytes.find("RF0"); at != std::string::npos; at = bytes.find("RF0", at + 1)) {
      const std::string f = bytes.substr(at + 3, 3) + "." + bytes.substr(at + 6, 4);
      if (f == "999.9875" && v.empty()) continue;
      v.push_back(f == "999.9875" ? "park" : f);
    }
    return v;
  }

  ltr::testing::TempDir dir_{"still-line"};
  ltr::testing::PtyReceiver receiver_;
};

// The last frame of the first call: logged within a second of its air time
// (the scorer's match), its event a few bits after its last bit, and no
// frame logged that was not sent.
TEST_F(StillLine, TheMonitorLogsTheLastFrameAtItsAirTime) {
  for (const char* kind : {"edges", "audio"}) {
    SCOPED_TRACE(kind);
    const std::string input = generate(kTwoCalls, kind);
    const std::vector<json> bursts = ofType(runFast("quorvex", input), "burst");
    Command score;
    score.argv = {LTR_BINARY_DIR "/ltrscore", "truth.txt",    "quorvex.txt",  "--start", "1100000000",
                  "--tolerance",              "1",            "--max-unsent", "0",       "--min-decoded", "1"};
    score.cwd = dir_.path();
    const Outcome s = ltr::testing::run(score);
    EXPECT_EQ(s.exitCode, 0) << s.out << s.err;

    const std::vector<Frame> truth = truthOf(dir_.read("truth.txt"));
    Frame last{0, ""};
    for (const Frame& f : truth)
      if (f.at < 63) last = f;
    ASSERT_FALSE(last.hex.empty());
    const double lastBit = kStart + last.at + 40 * kBitSeconds;
    double seen = 0;
    for (const json& b : bursts)
      if (secondsOf(b) < kStart + 62) seen = secondsOf(b);
    EXPECT_GE(seen, lastBit - 0.01);
    EXPECT_LE(seen, lastBit + 0.1) << "the first call's last frame, " << seen - lastBit << " s after its last bit";
  }
}

// The tracker follows the first call and, 60 s later, the second: no call
// on the old channel after the first call's end, each call's tune once.
TEST_F(StillLine, TheTrackerEndsTheCallAndMakesNoGhostAtTheNextKeyUp) {
  for (const char* kind : {"edges", "audio"}) {
    SCOPED_TRACE(kind);
    dir_.write("0001Sys.txt", kSiteFile);
    const std::string input = generate(kTwoCalls, kind);
    const std::vector<json> events = runFast("talvesk", input);
    const std::vector<json> starts = ofType(events, "call_start");
    ASSERT_EQ(starts.size(), 2u) << dir_.read("events.jsonl");
    EXPECT_EQ(starts[0]["channel"], 1);
    EXPECT_EQ(starts[1]["channel"], 2);
    EXPECT_NEAR(secondsOf(starts[1]), kStart + 63, 1.5);
    const std::vector<json> ends = ofType(events, "call_end");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0]["channel"], 1);
    EXPECT_LT(secondsOf(ends[0]), kStart + 15) << "the first call ends long before the second keys up";
    for (const json& e : ends) EXPECT_LE(e["duration_s"].get<int>(), 9) << e;
    EXPECT_EQ(tunings(), (std::vector<std::string>{"851.0125", "park", "851.0375", "park"}));
  }
}

// ---- The same answers at any pace ----

// Two calls with a quiet stretch between them, `gap` seconds longer than
// the few seconds the first call takes to end and the receiver to park;
// idle bursts well after the second keep a fast run going until it ended.
std::string twoCalls(double gap) {
  std::ostringstream s;
  s << "protocol regular\nduration " << 20 + gap << "\nsite area=1\n"
    << "1.0 call for=2 channel=1 home=1 group=10 free=2\n"
    << 9.0 + gap << " call for=2 channel=2 home=2 group=20 free=3\n"
    << 18.0 + gap << " idle channel=1 free=2 count=3\n";
  return s.str();
}

struct Call {
  int channel;
  double start;  // seconds after the first call's start
  int duration;
};

std::vector<Call> callsOf(const std::vector<json>& events, double gap) {
  std::vector<Call> v;
  double first = -1;
  for (const json& e : events) {
    if (e["type"] != "call_end") continue;
    const double end = secondsOf(e);
    const double start = end - e["duration_s"].get<int>();
    if (first < 0) first = start;
    // The gap taken out, so that the calls of the logs compare.
    const int channel = e["channel"];
    v.push_back({channel, start - first - (channel - 1) * gap, e["duration_s"]});
  }
  return v;
}

void expectSameCalls(const std::vector<Call>& got, const std::vector<Call>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].channel, want[i].channel);
    // Within one update, and a second of the duration's rounding.
    EXPECT_NEAR(got[i].start, want[i].start, kUpdateSeconds + 1);
    EXPECT_NEAR(got[i].duration, want[i].duration, kUpdateSeconds + 1);
  }
}

// Real pace is the reference: the log of seconds-long gaps played as on the
// air. The same log at fast pace, and one whose gaps last an hour (which no
// test can wait for at real pace) at fast pace, give its calls: the same
// channels in order, starts and durations within one update, the same
// receiver commands. Without the clock stepping through quiet time, a call
// followed by an hour of quiet ends only when the next one keys up.
TEST_F(StillLine, FastPaceGivesTheCallsOfRealPaceAcrossGapsOfSecondsAndHours) {
  dir_.write("0001Sys.txt", kSiteFile);
  const std::string input = generate(twoCalls(0), "edges");

  std::filesystem::remove(dir_ / "events.jsonl");
  ltr::testing::Process real(program("talvesk", input, "real"));
  // Played out; then the last call ends and the receiver parks.
  const bool done = ltr::testing::pollUntil(
      [&] {
        const std::vector<json> ev = eventsOf(dir_.read("events.jsonl"));
        return ofType(ev, "call_end").size() == 2 && ev.back()["type"] == "receiver";
      },
      28s);
  real.signal(SIGTERM);
  real.wait();
  ASSERT_TRUE(done) << dir_.read("events.jsonl");
  const std::vector<Call> reference = callsOf(eventsOf(dir_.read("events.jsonl")), 0);
  const std::vector<std::string> referenceTunes = tunings();
  ASSERT_EQ(reference.size(), 2u);
  ASSERT_EQ(referenceTunes, (std::vector<std::string>{"851.0125", "park", "851.0375", "park"}));

  for (const double gap : {0.0, 3600.0, 2 * 3600.0}) {
    SCOPED_TRACE(gap);
    const std::string log = generate(twoCalls(gap), "edges");
    expectSameCalls(callsOf(runFast("talvesk", log), gap), reference);
    EXPECT_EQ(tunings(), referenceTunes);
  }
}

}  // namespace
