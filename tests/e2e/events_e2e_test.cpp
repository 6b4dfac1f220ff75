// quorvex's events from real runs on the bundled sites at fast pace: one
// JSON line per burst the log shows, valid against the schema in docs/, on
// standard output too, and through a real mosquitto broker in order.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

using ltr::testing::Command;
using ltr::testing::Outcome;
using ltr::testing::readFile;
using namespace std::chrono_literals;

const char* const kSites[] = {"regular", "multinet", "passport"};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// The first column of every burst line of a burst log.
std::vector<std::string> loggedWords(const std::string& log) {
  std::vector<std::string> v;
  for (const std::string& l : linesOf(log))
    if (!l.empty() && l[0] != '=' && l.find("Quorvex Version") == std::string::npos) v.push_back(l.substr(0, l.find(' ')));
  return v;
}

class EventsRun : public ::testing::Test {
 protected:
  Command quorvex(const std::string& site, std::vector<std::string> env) const {
    Command c;
    c.argv = {LTR_BINARY_DIR "/quorvex"};
    c.env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TRACKCONSOLE=none", "TRACKPACE=fast", "TRACKSTARTTIME=1100000000",
             "TRACKCOM1=edges:" + std::string(LTR_SOURCE_DIR) + "/samples/edges/" + site + ".edges"};
    c.env.insert(c.env.end(), env.begin(), env.end());
    c.cwd = dir_.path();
    c.limit = 30s;
    return c;
  }
  ltr::testing::TempDir dir_{"events-e2e"};
};

TEST_F(EventsRun, OneLinePerLoggedBurstWithItsFields) {
  for (const char* site : kSites) {
    SCOPED_TRACE(site);
    const std::string file = std::string(site) + ".jsonl";
    const Outcome o = ltr::testing::run(quorvex(site, {"TRACKEVENTS=" + file}));
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const std::vector<std::string> lines = linesOf(dir_.read(file));
    const std::vector<std::string> logged = loggedWords(dir_.read("quorvex.txt"));
    ASSERT_EQ(lines.size(), logged.size());
    std::string lastTime;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto e = nlohmann::json::parse(lines[i]);
      EXPECT_EQ(e["raw"], logged[i]) << "event " << i + 1;
      EXPECT_EQ(e["protocol"], site);
      EXPECT_EQ(e["seq"], i + 1);
      const std::string t = e["time"];
      EXPECT_GE(t, lastTime);  // ISO text orders as time does
      lastTime = t;
    }
    // The recording starts at TRACKSTARTTIME = 2004-11-09 11:33:20 UTC.
    EXPECT_EQ(nlohmann::json::parse(lines.front())["time"].get<std::string>().substr(0, 19), "2004-11-09T11:33:20");
  }
}

TEST_F(EventsRun, EveryEventValidatesAgainstTheSchema) {
  const Outcome probe = ltr::testing::run(ltr::testing::shell("/usr/bin/python3 -c 'import jsonschema' 2>&1"));
  if (probe.exitCode != 0) GTEST_SKIP() << "python3-jsonschema not installed (tools/setup.sh installs it)";
  for (const char* site : kSites) {
    SCOPED_TRACE(site);
    const std::string file = (dir_ / (std::string(site) + ".jsonl")).string();
    ASSERT_EQ(ltr::testing::run(quorvex(site, {"TRACKEVENTS=" + file})).exitCode, 0);
    Command check;
    check.argv = {"/usr/bin/python3", LTR_SOURCE_DIR "/tools/check_events.py", LTR_SOURCE_DIR "/docs/events.schema.json",
                  file};
    const Outcome o = ltr::testing::run(check);
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
    EXPECT_NE(o.out.find(" events, 0 faults"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find(" lost"), std::string::npos) << o.out;
  }
  // The checker itself catches a wrong type and a seq that goes back, and
  // counts a gap in seq as events lost.
  const std::string good2 = "{\"v\":1,\"seq\":2,\"type\":\"burst\",\"time\":\"2004-11-09T11:33:20.000Z\"}\n";
  dir_.write("bad.jsonl", "{\"v\":1,\"seq\":1,\"type\":\"burst\",\"time\":\"2004-11-09T11:33:20.000Z\"}\n"
                          "{\"v\":1,\"seq\":3,\"type\":\"burst\",\"time\":\"2004-11-09T11:33:20.000Z\"}\n" +
                              good2);
  Command check;
  check.argv = {"/usr/bin/python3", LTR_SOURCE_DIR "/tools/check_events.py", LTR_SOURCE_DIR "/docs/events.schema.json",
                (dir_ / "bad.jsonl").string()};
  const Outcome bad = ltr::testing::run(check);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("'protocol' is a required property"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("line 2: seq 3 after 1: 1 events lost"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("line 3: seq 2 after 3"), std::string::npos) << bad.err;
  EXPECT_NE(bad.out.find(" faults, 1 lost"), std::string::npos) << bad.out;
}

TEST_F(EventsRun, StandardOutputCarriesTheSameLines) {
  ASSERT_EQ(ltr::testing::run(quorvex("passport", {"TRACKEVENTS=file.jsonl"})).exitCode, 0);
  const Outcome o = ltr::testing::run(quorvex("passport", {"TRACKEVENTS=-"}));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  std::vector<std::string> json;
  for (const std::string& l : linesOf(o.out))
    if (!l.empty() && l[0] == '{') json.push_back(l);
  EXPECT_EQ(json, linesOf(dir_.read("file.jsonl")));
}

TEST_F(EventsRun, UnusableSinksAreSaidAndCostNoDecoding) {
  const std::string port = std::to_string(ltr::testing::freeLoopbackPort());  // nobody listens
  const auto t0 = std::chrono::steady_clock::now();
  const Outcome o = ltr::testing::run(
      quorvex("regular", {"TRACKEVENTS=/nonexistent-folder/e.jsonl", "TRACKMQTT=mqtt://127.0.0.1:" + port + "/ltr"}));
  ASSERT_EQ(o.exitCode, 1) << o.err;  // the event file asked for was not written
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 15s);  // the undelivered are given up at the end
  EXPECT_NE(o.err.find("TRACKEVENTS=/nonexistent-folder/e.jsonl: No such file or directory; no event stream"),
            std::string::npos)
      << o.err;
  // Every burst counted as not sent: the broker never answered.
  const std::string bursts = std::to_string(loggedWords(dir_.read("quorvex.txt")).size());
  EXPECT_NE(o.err.find("TRACKMQTT: " + bursts + " of " + bursts + " other events not sent to 127.0.0.1:" + port),
            std::string::npos)
      << o.err;
  EXPECT_EQ(dir_.read("quorvex.txt"), readFile(LTR_SOURCE_DIR "/samples/edges/expected/regular.quorvex.txt"));
  const Outcome bad = ltr::testing::run(quorvex("regular", {"TRACKMQTT=mqtt://user:pw@127.0.0.1/ltr"}));
  EXPECT_EQ(bad.exitCode, 0);
  EXPECT_NE(bad.err.find("TRACKMQTT: a user name or password in the URL is not taken; no events are published"),
            std::string::npos)
      << bad.err;
  EXPECT_EQ(bad.err.find("pw"), std::string::npos);
}

TEST_F(EventsRun, FastRunThroughARealBrokerArrivesWholeAndInOrder) {
  const std::string missing = ltr::testing::mosquittoMissing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const int port = ltr::testing::freeLoopbackPort();
  ltr::testing::MqttBroker broker(dir_, port);
  ASSERT_TRUE(broker.start());
  ltr::testing::MqttSubscriber sub(port, "ltr/#", "e2e-sub");
  ASSERT_TRUE(sub.ready("ltr/probe"));
  for (const char* site : kSites) {
    SCOPED_TRACE(site);
    const std::string file = std::string(site) + ".jsonl";
    const Outcome o = ltr::testing::run(
        quorvex(site, {"TRACKEVENTS=" + file, "TRACKMQTT=mqtt://127.0.0.1:" + std::to_string(port) + "/ltr/" + site}));
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err.find("dropped"), std::string::npos) << o.err;
    const std::vector<std::string> want = linesOf(dir_.read(file));
    ASSERT_FALSE(want.empty());
    const std::string topic = std::string("ltr/") + site + "/unknown/bursts ";
    std::vector<std::string> got;
    EXPECT_TRUE(ltr::testing::pollUntil(
        [&] {
          got.clear();
          for (const std::string& l : sub.lines())
            if (l.compare(0, topic.size(), topic) == 0) got.push_back(l.substr(topic.size()));
          return got.size() >= want.size();
        },
        10s));
    EXPECT_EQ(got, want);
  }
}

// Real pace, so that the broker can go away while bursts are coming: the
// run decodes on, says so, and the events after its return arrive in order.
TEST_F(EventsRun, BrokerStoppedAndStartedMidRunCostsNoDecoding) {
  const std::string missing = ltr::testing::mosquittoMissing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  dir_.write("site.scn",
             "protocol regular\nduration 7\nseed 5\nsite area=1\n0.3 idle channel=1 free=2 count=2\n"
             "0.6 traffic until=6.5 calls=4 channels=1-5 groups=1-200\n");
  Command gen;
  gen.argv = {LTR_BINARY_DIR "/ltrgen", "site.scn", "--edges", "site.edges", "--truth", "truth.txt"};
  gen.cwd = dir_.path();
  ASSERT_EQ(ltr::testing::run(gen).exitCode, 0);

  const int port = ltr::testing::freeLoopbackPort();
  ltr::testing::MqttBroker broker(dir_, port);
  ASSERT_TRUE(broker.start());
  ltr::testing::MqttSubscriber sub(port, "ltr/#", "restart-sub");
  ASSERT_TRUE(sub.ready("ltr/probe"));
  Command c = quorvex("regular", {"TRACKEVENTS=run.jsonl", "TRACKMQTT=mqtt://127.0.0.1:" + std::to_string(port) + "/ltr"});
  c.env[3] = "TRACKPACE=real";
  c.env[5] = "TRACKCOM1=edges:site.edges";
  ltr::testing::Process q(c);
  const std::string topic = "ltr/unknown/bursts ";
  auto received = [&] {
    std::vector<int> seqs;
    for (const std::string& l : sub.lines())
      if (l.compare(0, topic.size(), topic) == 0) seqs.push_back(nlohmann::json::parse(l.substr(topic.size()))["seq"]);
    return seqs;
  };
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return !received().empty(); }, 10s)) << q.errSoFar();
  broker.stop();
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return q.errSoFar().find("lost the broker") != std::string::npos; }, 10s));
  const std::size_t duringOutage = linesOf(dir_.read("run.jsonl")).size();
  ASSERT_TRUE(broker.start());
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return q.errSoFar().find("connected again") != std::string::npos; }, 10s))
      << q.errSoFar();
  // The recording has ended when every whole frame it holds is in the stream; then the run is stopped.
  std::size_t frames = 0;
  for (const std::string& l : linesOf(dir_.read("truth.txt")))
    if (!l.empty() && l[0] != '#' && l.find(" cut") == std::string::npos) ++frames;
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return linesOf(dir_.read("run.jsonl")).size() >= frames; }, 15s))
      << linesOf(dir_.read("run.jsonl")).size() << " of " << frames;
  q.signal(SIGTERM);
  const Outcome o = q.wait();
  EXPECT_FALSE(o.timedOut);
  const std::vector<std::string> events = linesOf(dir_.read("run.jsonl"));
  EXPECT_GT(events.size(), duringOutage);
  const int last = static_cast<int>(events.size());
  std::vector<int> got;
  EXPECT_TRUE(ltr::testing::pollUntil(
      [&] {
        got = received();
        return !got.empty() && got.back() == last;
      },
      10s))
      << "last received " << (got.empty() ? 0 : got.back()) << " of " << last << "\n" << o.err;
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()) && std::adjacent_find(got.begin(), got.end()) == got.end());
}

}  // namespace
