// Both programs on the IQ of a whole site, as the generator makes it with
// every repeater's truth: every call on every repeater, the plan found on
// the air, a drifting dongle's error followed, a pipe at real pace, an
// rtl_tcp server told the tuning, and a weak channel beside a strong one.
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"
#include "tests/support/rtl_tcp_server.h"

namespace {

using ltr::testing::Command;
using ltr::testing::Outcome;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr long long kStart = 1700000000;  // TRACKSTARTTIME: 2023-11-14T22:13:20Z
// The longest a tracker call goes on after its last burst: three ticks of
// quiet and the hang time.
constexpr double kHangSeconds = 2.6;

// A site of five repeaters, 25 kHz apart from 851.0125 MHz, as its user
// wrote it: a title, a description of their own, the channel lines and one
// channel of another band.
constexpr const char* kFiveSite =
    "Five Repeaters\n"
    "DESCR=hilltop site, written by hand\n"
    "   851.0125,1\n   851.0375,2\n   851.0625,3\n   851.0875,4\n   851.1125,5\n"
    "   860.0125,6\n";

// The sample site of five repeaters (samples/iq/five.scn) made shorter:
// each keys up with idle bursts naming its number, then calls over all
// five, soon, at a pace that gives every repeater its calls.
constexpr const char* kFiveScenario =
    "protocol regular\nduration 16\nseed 3\nsite area=0\n"
    "0.3   idle channel=1 free=2 count=3\n0.6   idle channel=2 free=3 count=3\n"
    "0.9   idle channel=3 free=4 count=3\n1.2   idle channel=4 free=5 count=3\n"
    "1.5   idle channel=5 free=1 count=3\n2.5   traffic until=15 calls=12 channels=1-5 groups=1-30\n"
    "9.0   cwid channel=3 free=1 count=2\n";
const std::string kFive = "five.scn";

std::vector<json> jsonLines(const std::string& text) {
  std::vector<json> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) v.push_back(json::parse(l));
  return v;
}

std::vector<json> ofKind(const std::vector<json>& lines, const char* key, const char* kind) {
  std::vector<json> v;
  for (const json& l : lines)
    if (l[key] == kind) v.push_back(l);
  return v;
}

// Seconds of an event's "time" after TRACKSTARTTIME (same day).
double secondsOf(const std::string& t) {
  const double s = (std::stoi(t.substr(11, 2)) * 60 + std::stoi(t.substr(14, 2))) * 60 + std::stod(t.substr(17, 6));
  return s - (22 * 3600 + 13 * 60 + 20);
}

class SiteIq : public ::testing::Test {
 protected:
  // ltrgen SCENARIO --iq site.cu8 --iq-truth site.jsonl ARGS...
  std::vector<json> generate(const std::string& scenario, std::vector<std::string> args) {
    dir_.write("five.scn", kFiveScenario);
    Command gen;
    gen.argv = {LTR_BINARY_DIR "/ltrgen", scenario, "--iq", "site.cu8", "--iq-truth", "site.jsonl"};
    gen.argv.insert(gen.argv.end(), args.begin(), args.end());
    gen.env = {"PATH=/usr/bin:/bin"};
    gen.cwd = dir_.path();
    const Outcome o = ltr::testing::run(gen);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    return jsonLines(dir_.read("site.jsonl"));
  }

  Command program(const char* name, std::vector<std::string> extra) {
    Command c;
    c.argv = {std::string(LTR_BINARY_DIR "/") + name};
    c.env = {"PATH=/usr/bin:/bin",      "TZ=UTC",           "TRACKCONSOLE=none", "TRACKPACE=fast",
             "TRACKSTARTTIME=" + std::to_string(kStart), "TRACKCOM1=iq:site.cu8", "TRACKSCAN=NONE",
             "TRACKEVENTS=events.jsonl", "TRACKSCREENDUMP=screen.txt"};
    for (const std::string& e : extra) {  // replaces a default of the same key
      const std::string key = e.substr(0, e.find('=') + 1);
      std::erase_if(c.env, [&](const std::string& d) { return d.rfind(key, 0) == 0; });
      c.env.push_back(e);
    }
    c.cwd = dir_.path();
    c.limit = 25s;
    return c;
  }

  std::vector<json> runProgram(const char* name, std::vector<std::string> extra) {
    ltr::testing::writeFile(dir_ / "events.jsonl", "");
    const Outcome o = ltr::testing::run(program(name, std::move(extra)));
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
    err_ = o.err;
    return jsonLines(dir_.read("events.jsonl"));
  }

  // Every call the truth has is a call_start on its channel, with its ID
  // and frequency, when it began; or, a group answering on its repeater
  // within the hang time of its last call, the same call going on. Every
  // call_start is one of the truth's.
  static void expectCallsAsSent(const std::vector<json>& truth, const std::vector<json>& events,
                                const std::set<long>& only = {}) {
    const std::vector<json> sent = ofKind(truth, "kind", "call");
    std::vector<json> starts = ofKind(events, "type", "call_start");
    std::map<std::pair<long, long>, double> lastEnd;  // (channel, id): end of its previous call
    std::vector<bool> used(starts.size(), false);
    int checked = 0;
    for (const json& t : sent) {
      const long channel = t["channel"], id = std::stol(t["id"].get<std::string>(), nullptr, 16);
      const double start = t["start"];
      if (!only.empty() && only.count(channel) == 0) continue;
      // A call the end of the recording cut may have come too late to show.
      const bool cut = t["cut"] == true;
      checked += cut ? 0 : 1;
      bool found = false;
      for (std::size_t i = 0; i < starts.size() && !found; ++i) {
        const json& e = starts[i];
        if (used[i] || e["channel"] != channel || e["target"]["id"] != id) continue;
        if (std::fabs(secondsOf(e["time"]) - start) > 1.5) continue;
        EXPECT_EQ(e["frequency_hz"].get<double>(), t["rf_hz"].get<double>());
        used[i] = found = true;
      }
      const auto last = lastEnd.find({channel, id});
      const bool goesOn = last != lastEnd.end() && start - last->second < kHangSeconds;
      EXPECT_TRUE(found || goesOn || cut) << "call " << t.dump();
      lastEnd[{channel, id}] = t["end"];
    }
    EXPECT_GT(checked, 0);
    for (std::size_t i = 0; i < starts.size(); ++i) {
      if (only.empty() || only.count(starts[i]["channel"].get<long>()) != 0) {
        EXPECT_TRUE(used[i]) << "no such call sent: " << starts[i].dump();
      }
    }
  }

  // The monitor's bursts: each on the repeater that sent it, and most of
  // every repeater's frames (those not cut by the end).
  static void expectBurstsOnTheirRepeaters(const std::vector<json>& truth, const std::vector<json>& events,
                                           double share, const std::set<long>& only = {}) {
    std::map<std::string, std::set<double>> sentOn;  // frame hex: the frequencies that sent it
    std::map<double, int> sent, decoded;
    for (const json& f : ofKind(truth, "kind", "frame")) {
      sentOn[f["hex"]].insert(f["rf_hz"].get<double>());
      if (f["mark"] != "cut") ++sent[f["rf_hz"].get<double>()];
    }
    for (const json& b : ofKind(events, "type", "burst")) {
      if (b["check"]["good"] != true) continue;
      const double rf = b["rf_hz"];
      const auto on = sentOn.find(b["raw"]);
      ASSERT_NE(on, sentOn.end()) << "never sent: " << b.dump();
      EXPECT_EQ(on->second.count(rf), 1u) << "on another repeater: " << b.dump();
      ++decoded[rf];
    }
    for (const json& r : ofKind(truth, "kind", "repeater")) {
      if (!only.empty() && only.count(r["channel"].get<long>()) == 0) continue;
      const double rf = r["rf_hz"];
      EXPECT_GE(decoded[rf], share * sent[rf]) << "repeater " << r["channel"] << ": " << decoded[rf] << " of " << sent[rf];
    }
  }

  void expectValidEvents() {
    Command check;
    check.argv = {"/usr/bin/python3", LTR_SOURCE_DIR "/tools/check_events.py", LTR_SOURCE_DIR "/docs/events.schema.json",
                  (dir_ / "events.jsonl").string()};
    const Outcome o = ltr::testing::run(check);
    if (o.err.find("No module named") != std::string::npos) return;  // python3-jsonschema missing
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
    EXPECT_NE(o.out.find(" events, 0 faults"), std::string::npos) << o.out;
  }

  ltr::testing::TempDir dir_{"site_iq"};
  std::string err_;
};

// The five repeaters' band, centred on 851.075 MHz, with little to spare:
// the programs' work grows with the rate.
constexpr const char* kRate = "192000";
constexpr const char* kRateSetting = "TRACKIQRATE=192000";

TEST_F(SiteIq, FiveRepeatersAtFastPaceGiveEveryCallOnItsRepeater) {
  const std::vector<json> truth = generate(kFive, {"--iq-rate", kRate});
  dir_.write("0000Sys.txt", kFiveSite);
  const std::vector<json> events = runProgram("talvesk", {kRateSetting, "TRACKIQCENTRE=851.075"});
  expectCallsAsSent(truth, events);
  EXPECT_NE(err_.find("860.0125 MHz lies outside the band captured"), std::string::npos) << err_;
  expectValidEvents();
  // The user's lines stay; every channel took calls.
  const std::string file = dir_.read("0000Sys.txt");
  EXPECT_EQ(file.rfind("Five Repeaters\n", 0), 0u) << file;
  for (const char* f : {"v851.0125,1,", "v851.0375,2,", "v851.0625,3,", "v851.0875,4,", "v851.1125,5,"})
    EXPECT_NE(file.find(f), std::string::npos) << f << "\n" << file;
  EXPECT_NE(file.find("   860.0125,6,"), std::string::npos) << file;

  // The monitor decodes every channel; each burst says which it came on.
  const std::vector<json> bursts =
      runProgram("quorvex", {kRateSetting, "TRACKIQCENTRE=851.075",
                             "TRACKIQCHANNELS=851.0125,851.0375,851.0625,851.0875,851.1125"});
  expectBurstsOnTheirRepeaters(truth, bursts, 0.9);
  expectValidEvents();
}

TEST_F(SiteIq, DiscoveryLearnsThePlanExactly) {
  const std::vector<json> truth = generate(kFive, {"--iq-rate", kRate});
  // The user knows the site's title, nothing of its channels.
  dir_.write("0000Sys.txt", "Hilltop\n");
  runProgram("talvesk", {kRateSetting, "TRACKIQCENTRE=851.075", "TRACKIQDISCOVER=25"});
  const std::string file = dir_.read("0000Sys.txt");
  EXPECT_EQ(file.rfind("Hilltop\n", 0), 0u) << file;
  std::map<int, std::string> plan;
  std::istringstream in(file);
  for (std::string l; std::getline(in, l);)
    if (l.size() > 12 && l[11] == ',') plan[std::stoi(l.substr(12), nullptr, 16)] = l.substr(3, 8);
  std::map<int, std::string> sent;
  for (const json& r : ofKind(truth, "kind", "repeater")) {
    char mhz[16];
    std::snprintf(mhz, sizeof mhz, "%8.4f", r["rf_hz"].get<double>() / 1e6);
    sent[r["channel"].get<int>()] = mhz;
  }
  EXPECT_EQ(plan, sent) << file;
  EXPECT_NE(err_.find("Band search"), std::string::npos) << err_;

  // The monitor, told no channels, searches the band and decodes what it finds.
  const std::vector<json> bursts = runProgram("quorvex", {kRateSetting, "TRACKIQCENTRE=851.075"});
  expectBurstsOnTheirRepeaters(truth, bursts, 0.9);
}

TEST_F(SiteIq, ASixtyPpmDongleDriftingOnePpmIsFollowed) {
  const std::vector<json> truth =
      generate(LTR_SOURCE_DIR "/samples/iq/five.scn", {"--iq-rate", "192000", "--centre", "851.03", "--duration", "30", "--dongle-ppm", "60",
                       "--drift", "1", "--dc-spike", "-30", "--iq-imbalance", "0.5:2"});
  dir_.write("0000Sys.txt", kFiveSite);
  const std::vector<json> events = runProgram("talvesk", {kRateSetting, "TRACKIQCENTRE=851.03"});
  expectCallsAsSent(truth, events);
  // The estimate follows the error from 60 to 61 ppm; the events carry it.
  std::vector<double> ppm;
  for (const json& e : events)
    if (e.contains("frequency_error_ppm")) ppm.push_back(e["frequency_error_ppm"]);
  ASSERT_FALSE(ppm.empty());
  EXPECT_NEAR(ppm.back(), 61.0, 0.7);
  for (double p : ppm) EXPECT_NEAR(p, 60.5, 1.5);
  EXPECT_EQ(dir_.read("screen.txt").substr(17, 15), " SDR  +61.0ppm ") << dir_.read("screen.txt").substr(0, 80);
}

// Two repeaters, a call on each, as one small piece of IQ.
constexpr const char* kTwoCalls =
    "protocol regular\nduration 7\nsite area=1\n"
    "0.3 idle channel=1 free=2 count=3\n0.6 idle channel=2 free=1 count=3\n"
    "1.5 call for=2 channel=1 home=1 group=10 free=2\n"
    "4.0 call for=2 channel=2 home=2 group=20 free=1\n";

TEST_F(SiteIq, APipeFromTheDonglePlaysAtRealPace) {
  dir_.write("two.scn", kTwoCalls);
  dir_.write("0001Sys.txt", "Two\n   851.0125,1\n   851.0375,2\n");
  Command c = program("talvesk", {"TRACKPACE=real", "TRACKCOM1=iq:-", "TRACKIQRATE=96000", "TRACKIQCENTRE=851.025",
                                  "TRACKIQFORMAT=cu8"});
  c.argv = {"/bin/sh", "-c",
            std::string("'") + LTR_BINARY_DIR "/ltrgen' two.scn --iq - --iq-rate 96000 --centre 851.025 "
            "--iq-truth site.jsonl | '" + LTR_BINARY_DIR "/talvesk'"};
  ltr::testing::Process p(c);
  // Both calls come and go as they were on the air, then the input ends
  // and the tracker stays until it is told to leave.
  const bool bothEnded = ltr::testing::pollUntil(
      [&] { return ofKind(jsonLines(dir_.read("events.jsonl")), "type", "call_end").size() >= 2; }, 20s, 50ms);
  p.signal(SIGTERM);
  const Outcome o = p.wait();
  ASSERT_TRUE(bothEnded) << o.err;
  EXPECT_EQ(o.exitCode, 128 + SIGTERM) << o.err;
  const std::vector<json> events = jsonLines(dir_.read("events.jsonl"));
  const std::vector<json> truth = jsonLines(dir_.read("site.jsonl"));
  const std::vector<json> starts = ofKind(events, "type", "call_start");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0]["frequency"], "851.0125");
  EXPECT_EQ(starts[1]["frequency"], "851.0375");
  // Paced by the wall clock: the calls lie as far apart as they were sent,
  // though the generator wrote the pipe far faster.
  const std::vector<json> sent = ofKind(truth, "kind", "call");
  ASSERT_EQ(sent.size(), 2u);
  const double apart = secondsOf(starts[1]["time"]) - secondsOf(starts[0]["time"]);
  EXPECT_NEAR(apart, sent[1]["start"].get<double>() - sent[0]["start"].get<double>(), 1.0);
}

TEST_F(SiteIq, AnRtlTcpServerIsToldTheTuningAndItsSamplesDecode) {
  dir_.write("two.scn", kTwoCalls);
  generate((dir_ / "two.scn").string(), {"--iq-rate", "96000", "--centre", "851.025"});
  dir_.write("0001Sys.txt", "Two\n   851.0125,1\n   851.0375,2\n");
  ltr::testing::RtlTcpServer server(dir_.read("site.cu8"), 2 * 96000.0);
  ASSERT_TRUE(server.listening());
  Command c = program("talvesk", {"TRACKPACE=real", "TRACKCOM1=rtltcp:127.0.0.1:" + std::to_string(server.port()),
                                  "TRACKIQRATE=96000", "TRACKIQCENTRE=851.025", "TRACKIQGAIN=29.7",
                                  "TRACKIQPPM=12"});
  ltr::testing::Process p(c);
  const bool called = ltr::testing::pollUntil(
      [&] { return ofKind(jsonLines(dir_.read("events.jsonl")), "type", "call_start").size() >= 2; }, 20s, 50ms);
  p.signal(SIGTERM);
  const Outcome o = p.wait();
  ASSERT_TRUE(called) << o.err;
  using Cmd = ltr::testing::RtlTcpCommand;
  const std::vector<Cmd> sent = server.commands();
  const std::vector<Cmd> expected = {{0x02, 96000, 1}, {0x05, 12, 1}, {0x01, 851025000, 1},
                                     {0x03, 1, 1},     {0x04, 297, 1}, {0x08, 0, 1}};
  ASSERT_GE(sent.size(), expected.size());
  EXPECT_EQ(std::vector<Cmd>(sent.begin(), sent.begin() + static_cast<long>(expected.size())), expected);
  // The server applies the correction: the status line shows it as fixed.
  const std::vector<json> starts = ofKind(jsonLines(dir_.read("events.jsonl")), "type", "call_start");
  EXPECT_EQ(starts[0]["frequency"], "851.0125");
  EXPECT_EQ(starts[1]["frequency"], "851.0375");
}

TEST_F(SiteIq, AWeakChannelBesideANeighbour40dBStrongerDecodes) {
  const std::vector<json> truth =
      generate(kFive, {"--iq-rate", kRate, "--repeater", "2:851.0375:-6", "--repeater",
                       "3:851.0625:-46", "--cn", "50"});
  dir_.write("0000Sys.txt", kFiveSite);
  const std::vector<json> events = runProgram("talvesk", {kRateSetting, "TRACKIQCENTRE=851.075"});
  expectCallsAsSent(truth, events, {2, 3});
  const std::vector<json> bursts =
      runProgram("quorvex", {kRateSetting, "TRACKIQCENTRE=851.075",
                             "TRACKIQCHANNELS=851.0125,851.0375,851.0625,851.0875,851.1125"});
  expectBurstsOnTheirRepeaters(truth, bursts, 0.9, {2, 3});
}

}  // namespace
