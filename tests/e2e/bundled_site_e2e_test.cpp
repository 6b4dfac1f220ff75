// The bundled busy site (samples/tracker) as the tracker sees it: its
// recording through talvesk at fast pace gives the calls the generator
// sent, one for one, and the bundled files are what their recorded command
// makes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using ltr::testing::Command;
using ltr::testing::readFile;
using nlohmann::json;
using namespace std::chrono_literals;

const std::string kSamples = LTR_SOURCE_DIR "/samples/tracker/";
constexpr double kStart = 1100000000;  // TRACKSTARTTIME of the run: the recording's 0 s
constexpr double kRecording = 120;     // busy.scn's duration

struct Call {
  double start = 0, end = 0;
  int channel = 0;
  int id = 0;
};

// busy.calls: "START END CHANNEL ID [cut]", the ID in hex.
std::vector<Call> sentCalls() {
  std::vector<Call> calls;
  std::istringstream in(readFile(kSamples + "busy.calls"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    Call c;
    std::string id;
    f >> c.start >> c.end >> c.channel >> id;
    c.id = std::stoi(id, nullptr, 16);
    c.end = std::min(c.end, kRecording);
    calls.push_back(c);
  }
  return calls;
}

double secondsOf(const json& e) {
  const std::string t = e["time"];
  std::tm tm{};
  std::istringstream in(t.substr(0, 19));
  in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
  return static_cast<double>(timegm(&tm)) + std::stod(t.substr(19, 4)) - kStart;
}

// A call from its call_start to its call_end.
std::vector<Call> trackedCalls(const std::string& events) {
  std::vector<Call> calls;
  std::map<int, Call> open;
  std::istringstream in(events);
  std::string line;
  while (std::getline(in, line)) {
    const json e = json::parse(line);
    if (e["type"] == "call_start") {
      EXPECT_EQ(open.count(e["channel"]), 0u) << "two calls at once on channel " << e["channel"];
      open[e["channel"]] = Call{secondsOf(e), 0, e["channel"], e["target"]["id"]};
    } else if (e["type"] == "call_end") {
      auto it = open.find(e["channel"]);
      if (it == open.end()) {
        ADD_FAILURE() << "an end without a start: " << line;
        continue;
      }
      EXPECT_EQ(it->second.id, e["target"]["id"]) << line;
      it->second.end = secondsOf(e);
      calls.push_back(it->second);
      open.erase(it);
    }
  }
  EXPECT_TRUE(open.empty()) << open.size() << " calls never ended";
  std::sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) { return a.start < b.start; });
  return calls;
}

// The tracker holds a call through its hang time (2 s, after 3 quiet ticks):
// a group that answers on the same repeater within it is the same call.
constexpr double kHeld = 2.4;
// Past this it is surely a call of its own (the hang time and a whole update
// interval of a still line, 16 ticks).
constexpr double kSurelyNew = 2.4 + 16 * 0.143 + 0.8;

std::vector<Call> asHeld(std::vector<Call> sent) {
  std::vector<Call> held;
  std::map<std::pair<int, int>, std::size_t> last;
  for (const Call& c : sent) {
    const auto key = std::make_pair(c.channel, c.id);
    if (auto it = last.find(key); it != last.end()) {
      const double gap = c.start - held[it->second].end;
      EXPECT_TRUE(gap < kHeld || gap > kSurelyNew)
          << "the bundled site has an answer the tracker may or may not hold: " << std::hex << c.id << std::dec
          << " at " << c.start << " s, " << gap << " s after the last";
      if (gap < kHeld) {
        held[it->second].end = c.end;
        continue;
      }
    }
    last[key] = held.size();
    held.push_back(c);
  }
  std::sort(held.begin(), held.end(), [](const Call& a, const Call& b) { return a.start < b.start; });
  return held;
}

TEST(BundledSite, TheSentCallsFollowTheAir) {
  const std::vector<Call> sent = sentCalls();
  ASSERT_GE(sent.size(), 40u);
  std::map<int, std::vector<Call>> byChannel;
  std::map<int, std::vector<Call>> byGroup;
  for (const Call& c : sent) {
    byChannel[c.channel].push_back(c);
    byGroup[c.id].push_back(c);
    EXPECT_GE(c.channel, 2);
    EXPECT_LE(c.channel, 5);
    if (c.end < kRecording) {
      EXPECT_GE(c.end - c.start, 1.0) << c.start;
      EXPECT_LE(c.end - c.start, 15.0) << c.start;
    }
  }
  EXPECT_EQ(byChannel.size(), 4u);  // repeater 1 stays silent
  // One call a repeater at a time, and a group on one repeater at a time.
  for (auto* m : {&byChannel, &byGroup})
    for (auto& [key, calls] : *m)
      for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_GT(calls[i].start, calls[i - 1].end) << key;
  // Conversations: most groups answer within 3 s.
  int answers = 0;
  for (auto& [id, calls] : byGroup)
    for (std::size_t i = 1; i < calls.size(); ++i) answers += calls[i].start - calls[i - 1].end < 3.0;
  EXPECT_GE(answers, static_cast<int>(sent.size() / 3));
}

TEST(BundledSite, ItsRecordingThroughTheTrackerGivesItsCallsOneForOne) {
  ltr::testing::TempDir dir("bundled-site");
  for (const char* f : {"0001Sys.txt", "0001Grp.txt"}) dir.write(f, readFile(kSamples + f));
  Command c;
  c.argv = {LTR_BINARY_DIR "/talvesk"};
  c.env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TRACKCONSOLE=none", "TRACKPACE=fast",
           "TRACKSTARTTIME=1100000000", "TRACKCOM1=audio:" + kSamples + "busy.flac", "TRACKEVENTS=events.jsonl"};
  c.cwd = dir.path();
  c.limit = 25s;
  const ltr::testing::Outcome o = ltr::testing::run(c);
  ASSERT_EQ(o.exitCode, 0) << o.err;

  const std::vector<Call> want = asHeld(sentCalls());
  const std::vector<Call> got = trackedCalls(dir.read("events.jsonl"));
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("call " + std::to_string(i) + " sent at " + std::to_string(want[i].start) + " s");
    EXPECT_EQ(got[i].channel, want[i].channel);
    EXPECT_EQ(got[i].id, want[i].id);
    EXPECT_NEAR(got[i].start, want[i].start, 1.0);
    // It ends at its carrier's drop, or once its hang time is over (by an
    // update of a still line at the latest), or when the recording ends.
    EXPECT_GE(got[i].end, want[i].end - 1.0);
    EXPECT_LE(got[i].end, want[i].end + kSurelyNew + 1.0);
  }
  // No repeater shows two groups at once, nor one for less than a second.
  std::map<int, std::vector<Call>> byChannel;
  for (const Call& call : got) byChannel[call.channel].push_back(call);
  for (auto& [channel, calls] : byChannel)
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_GE(calls[i].end - calls[i].start, 1.0) << "channel " << channel << " at " << calls[i].start;
      if (i > 0) {
        EXPECT_GE(calls[i].start, calls[i - 1].end) << "channel " << channel;
      }
    }

  // The first save keeps every channel the bundled system file lists, as
  // voice channels, also the one that carried nothing.
  const std::string saved = dir.read("0001Sys.txt");
  for (const char* f : {"  v851.0125,1,", "  v851.0375,2,", "  v851.0625,3,", "  v851.0875,4,", "  v851.1125,5,"})
    EXPECT_NE(saved.find(f), std::string::npos) << f << " lost from\n" << saved;
}

TEST(BundledSite, ItsFilesAreWhatTheirRecordedCommandMakes) {
  ltr::testing::TempDir dir("bundled-site-make");
  // The command of busy.scn's header, into a folder of the test's own.
  Command c;
  c.argv = {LTR_BINARY_DIR "/ltrgen", kSamples + "busy.scn", "--audio", "busy.flac", "--truth", "busy.truth",
            "--calls", "busy.calls", "--rate", "8000", "--ebn0", "18", "--voice", "-2", "--ppm", "30", "--seed", "29"};
  c.cwd = dir.path();
  ASSERT_EQ(ltr::testing::run(c).exitCode, 0);
  EXPECT_NE(readFile(kSamples + "busy.scn").find("ltrgen busy.scn --audio busy.flac --truth busy.truth --calls "
                                                 "busy.calls --rate 8000 --ebn0 18 --voice -2 --ppm 30 --seed 29"),
            std::string::npos);
  EXPECT_EQ(dir.read("busy.calls"), readFile(kSamples + "busy.calls"));
  EXPECT_EQ(dir.read("busy.truth"), readFile(kSamples + "busy.truth"));
  EXPECT_EQ(dir.read("busy.flac"), readFile(kSamples + "busy.flac"));
}

}  // namespace
