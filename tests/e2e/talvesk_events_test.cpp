// talvesk's events from real runs at fast pace on generated sites with
// known calls: the receiver events match the commands the receiver got,
// every call that starts ends with its duration, the stream is valid against
// the schema, and call events reach a real broker under PREFIX/SITE/calls.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/talvesk_sites.h"
#include "tests/e2e/pty_receiver.h"
#include "tests/support/files.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

using ltr::testing::Command;
using ltr::testing::Outcome;
using nlohmann::json;
using namespace std::chrono_literals;

using ltr::testing::kRegularSite;

// Channel 5 is missing from the file: it is learned from the bursts.
constexpr const char* kFourChannels =
    "Test Site\nMAP=55555555\n   851.0125,1\n   851.0375,2\n   851.0625,3\n   851.0875,4\n";
constexpr const char* kThreeGroups =
    ";VER=3\n010a,7,20,\"Fire\",0,0,0\n0305,7,10,\"Police\",0,0,0\n0207,7,60,\"Roads\",0,0,0\n";

std::vector<json> eventsOf(const std::string& text) {
  std::vector<json> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(json::parse(l));
  return v;
}

// "2004-11-09T11:33:22.291Z" as milliseconds since midnight: enough to subtract within a run.
long long millisecondsOf(const std::string& t) {
  return ((std::stoll(t.substr(11, 2)) * 60 + std::stoll(t.substr(14, 2))) * 60 + std::stoll(t.substr(17, 2))) * 1000 +
         std::stoll(t.substr(20, 3));
}

std::vector<json> ofType(const std::vector<json>& events, const std::string& type) {
  std::vector<json> v;
  for (const json& e : events)
    if (e["type"] == type) v.push_back(e);
  return v;
}

// The indented block that follows the README paragraph starting with `lead`, unindented.
std::string readmeBlock(const std::string& lead) {
  std::istringstream in(ltr::testing::readFile(LTR_SOURCE_DIR "/README.md"));
  std::string block;
  bool found = false;
  for (std::string l; std::getline(in, l);) {
    if (!found) {
      found = l.rfind(lead, 0) == 0;
    } else if (l.rfind("    ", 0) == 0) {
      block += l.substr(4) + "\n";
    } else if (!block.empty()) {
      break;
    }
  }
  return block;
}

// The rows of a CSV file as jq's @csv writes it: quoted text, bare numbers, empty for null.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    std::vector<std::string> row(1);
    bool quoted = false;
    for (std::size_t i = 0; i < l.size(); ++i) {
      const char c = l[i];
      if (quoted && c == '"' && i + 1 < l.size() && l[i + 1] == '"') {
        row.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        row.emplace_back();
      } else {
        row.back() += c;
      }
    }
    rows.push_back(row);
  }
  return rows;
}

class TalveskEvents : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(receiver_.ok()); }

  // A fast run on the edges of a scenario; its events, from TRACKEVENTS.
  std::vector<json> run(const std::string& scenario, std::vector<std::string> extra = {}) {
    dir_.write("site.scn", scenario);
    Command gen;
    gen.argv = {LTR_BINARY_DIR "/ltrgen", "site.scn", "--edges", "site.edges"};
    gen.env = {"PATH=/usr/bin:/bin"};
    gen.cwd = dir_.path();
    EXPECT_EQ(ltr::testing::run(gen).exitCode, 0);
    return runTracker(std::move(extra));
  }

  // A fast run on TRACKCOM1=edges:site.edges unless `extra` gives another input.
  std::vector<json> runTracker(std::vector<std::string> extra) {
    Command c;
    c.argv = {LTR_BINARY_DIR "/talvesk"};
    c.env = {"PATH=/usr/bin:/bin",   "TZ=UTC",          "TRACKCONSOLE=none",          "TRACKPACE=fast",
             "TRACKSTARTTIME=1100000000", "TRACKCOM1=edges:site.edges", "TRACKCOM2=" + receiver_.path(),
             "TRACKSCANPORT=COM2",   "TRACKSCAN=AR5000", "TRACKSCANPARK=999.9875", "TRACKEVENTS=events.jsonl"};
    for (const std::string& e : extra) {  // replaces a default of the same key
      const std::string key = e.substr(0, e.find('=') + 1);
      std::erase_if(c.env, [&](const std::string& d) { return d.rfind(key, 0) == 0; });
      c.env.push_back(e);
    }
    c.cwd = dir_.path();
    c.limit = 30s;
    const Outcome o = ltr::testing::run(c);
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
    err_ = o.err;
    return eventsOf(dir_.read("events.jsonl"));
  }

  // The tuning commands the receiver got after start-up, as "851.0125" or "park".
  std::vector<std::string> tunings() {
    std::vector<std::string> v;
    const std::string bytes = receiver_.receivedAtEnd();
    for (std::size_t at = bytes.find("RF0"); at != std::string::npos; at = bytes.find("RF0", at + 1)) {
      const std::string f = bytes.substr(at + 3, 3) + "." + bytes.substr(at + 6, 4);
      v.push_back(f == "999.9875" ? "park" : f);
    }
    return v;
  }

  void expectValid() {
    if (!python("jsonschema")) GTEST_SKIP() << "python3-jsonschema not installed (tools/setup.sh installs it)";
    const Outcome o = check();
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
    EXPECT_NE(o.out.find(" events, 0 faults"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("without an end"), std::string::npos) << o.out;
  }

  static bool python(const std::string& module) {
    return ltr::testing::run(ltr::testing::shell("/usr/bin/python3 -c 'import " + module + "' 2>&1")).exitCode == 0;
  }

  // The checker's verdict on the run's events, and what it said.
  Outcome check(const std::string& file = "events.jsonl") {
    Command check;
    check.argv = {"/usr/bin/python3", LTR_SOURCE_DIR "/tools/check_events.py",
                  LTR_SOURCE_DIR "/docs/events.schema.json", (dir_ / file).string()};
    return ltr::testing::run(check);
  }

  ltr::testing::TempDir dir_{"talvesk-events"};
  ltr::testing::PtyReceiver receiver_;
  std::string err_;
};

TEST_F(TalveskEvents, RegularSiteCallsReceiverAndLearnedChannel) {
  dir_.write("0001Sys.txt", kFourChannels);
  dir_.write("0001Grp.txt", kThreeGroups);
  const std::vector<json> events = run(kRegularSite);
  ASSERT_FALSE(events.empty());

  const std::vector<json> sites = ofType(events, "site");
  ASSERT_EQ(sites.size(), 1u);
  EXPECT_EQ(sites[0]["site"], "0001");
  EXPECT_EQ(sites[0]["protocol"], "regular");
  EXPECT_EQ(sites[0]["title"], "Test Site");
  EXPECT_EQ(events.front()["type"], "site");  // the placeholder before it has no events

  const std::vector<json> learned = ofType(events, "channel");
  ASSERT_EQ(learned.size(), 1u);
  EXPECT_EQ(learned[0]["channel"], 5);

  // Where the receiver events say it went is where the receiver was sent;
  // the placeholder's and the new model's first parks come before any event.
  std::vector<std::string> moves;
  for (const json& r : ofType(events, "receiver"))
    moves.push_back(r["state"] == "parked" ? "park" : r["frequency"].get<std::string>());
  std::vector<std::string> sent = tunings();
  ASSERT_GE(sent.size(), 2u);
  sent.erase(sent.begin(), sent.begin() + 2);
  EXPECT_EQ(moves, sent);
  for (const json& r : ofType(events, "receiver"))
    if (r["state"] == "tuned") {
      const std::string f = r["frequency"];
      EXPECT_EQ(r["frequency_hz"], std::stoll(f.substr(0, 3)) * 1000000 + std::stoll(f.substr(4)) * 100) << r;
    }

  // Five calls, each started once and ended once with its duration; the
  // channel-5 call is Fire again. A call's events share its id, its start's
  // time and the site's title; the end's duration is the stream's own, to
  // the millisecond.
  std::map<std::string, json> open;
  std::set<std::string> ids;
  std::vector<std::pair<std::string, double>> ended;
  bool fractional = false;
  for (const json& e : events) {
    const std::string type = e["type"];
    if (type.rfind("call_", 0) != 0) continue;
    EXPECT_EQ(e["site_title"], "Test Site");
    const std::string id = e["call_id"];
    if (type == "call_start") {
      EXPECT_TRUE(ids.insert(id).second) << e;
      EXPECT_EQ(e["start_time"], e["time"]);
      open[id] = e;
      continue;
    }
    ASSERT_EQ(open.count(id), 1u) << e;
    const json& start = open[id];
    EXPECT_EQ(start["channel"], e["channel"]);
    EXPECT_EQ(start["target"]["id"], e["target"]["id"]);
    EXPECT_EQ(start["start_time"], e["start_time"]);
    if (type == "call_end") {
      const double seconds = e["duration_s"];
      EXPECT_NEAR(seconds, double(millisecondsOf(e["time"]) - millisecondsOf(start["time"])) / 1000, 0.0005) << e;
      fractional = fractional || seconds != std::floor(seconds);
      ended.emplace_back(e["target"]["title"], seconds);
      open.erase(id);
    }
  }
  EXPECT_TRUE(open.empty());
  EXPECT_TRUE(fractional);  // milliseconds, not whole seconds
  ASSERT_EQ(ended.size(), 5u);
  const std::map<std::string, int> heard = {{"Fire", 3}, {"Police", 3}, {"Roads", 4}, {"?", 2}};
  for (const auto& [title, seconds] : ended) {
    ASSERT_EQ(heard.count(title), 1u) << title;
    EXPECT_GE(seconds, heard.at(title)) << title;  // at least the call's own length
    EXPECT_LE(seconds, 15) << title;
  }
  const std::vector<json> starts = ofType(events, "call_start");
  EXPECT_EQ(starts[0]["target"],
            (json{{"id", 0x10a}, {"text", "1-010 010A"}, {"kind", "group"}, {"title", "Fire"}, {"priority", 20}}));
  EXPECT_EQ(starts[0]["frequency"], "851.0125");
  // The receiver's events name its model, and a tuning the call it went to.
  for (const json& r : ofType(events, "receiver")) {
    EXPECT_EQ(r["model"], "AR5000");
    if (r["state"] == "tuned") {
      EXPECT_EQ(ids.count(r.value("call_id", "")), 1u) << r;
    }
  }
  expectValid();
}

TEST_F(TalveskEvents, NothingOnTheReceiversPortIsSaidOnceAndNoTuningIsReported) {
  dir_.write("0001Sys.txt", kFourChannels);
  dir_.write("0001Grp.txt", kThreeGroups);
  const std::vector<json> events = run(kRegularSite, {"TRACKCOM2=none"});
  const std::vector<json> receiver = ofType(events, "receiver");
  ASSERT_EQ(receiver.size(), 1u);
  EXPECT_EQ(receiver[0]["state"], "not_attached");
  EXPECT_EQ(receiver[0]["site"], "0001");
  // The calls are tracked all the same.
  EXPECT_EQ(ofType(events, "call_start").size(), 5u);
  EXPECT_EQ(ofType(events, "call_end").size(), 5u);
  expectValid();
}

TEST_F(TalveskEvents, PassportAffiliationsAreStructuredRecords) {
  dir_.write("1011Sys.txt", "Aff\nMAP=55555555\nDISPOSITION=fvlxsrad\n");
  dir_.write("1011Grp.txt", ";VER=3\n1234,7,10,\"Fire\",0,0,0\n5555,7,60,\"Roads\",0,0,0\n");
  const std::vector<json> events = run(R"(protocol passport
duration 10
overlap interleave
site dcc=1 site=17 band=0 network=1
0.2  siteinfo count=40
3.0  register id=0x1234 channel=40 free=41 count=2
5.0  register id=0x5555 channel=40 free=41 count=2
6.0  call for=2 channel=60 id=0x1234 free=41
)");
  const std::vector<json> lines = ofType(events, "passport");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["kind"], "affiliation");
  EXPECT_EQ(lines[0]["id"], 0x1234);
  EXPECT_EQ(lines[0]["title"], "Fire");
  EXPECT_EQ(lines[0]["site_field"], 0x11);
  EXPECT_EQ(lines[1]["title"], "Roads");
  EXPECT_EQ(ofType(events, "site")[0]["protocol"], "passport");
  const std::vector<json> starts = ofType(events, "call_start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["target"]["text"], "#1234");  // no bank: the ID in the format shown
  EXPECT_EQ(starts[0]["site_title"], "Aff");
  EXPECT_FALSE(ofType(events, "channel").empty());  // no channels in the file: each one heard is learned
  expectValid();
}

TEST_F(TalveskEvents, ASiteChangeEndsTheOldSitesCallsBeforeTheNewSite) {
  // Site 17 with two calls, then only a neighbour's site messages (site 18) and its call.
  const std::vector<json> events = run(R"(protocol passport
duration 16
overlap interleave
site dcc=1 site=17 band=0 network=1
0.2  siteinfo count=35
2.0  call for=3 channel=40 id=0x1234 free=41
4.0  call for=3 channel=60 id=0x2001 free=41
9.0  burst count=12 channel=0x700 site=18 id=0 type=1 free=0
12.5 burst count=6 channel=50 site=18 id=0x4444 type=0 free=41
)");
  std::vector<std::string> order;  // "site 1011", "call_start 1011", ...
  for (const json& e : events) {
    const std::string type = e["type"];
    if (type == "site" || type == "call_start" || type == "call_end" || e.value("state", "") == "parked")
      order.push_back(type + " " + e["site"].get<std::string>());
  }
  // The first call's hang time overlaps the second's start; the receiver
  // parks as it ends (equal priorities: the second never takes over).
  EXPECT_EQ(order, (std::vector<std::string>{"site 1011", "call_start 1011", "call_start 1011", "call_end 1011",
                                             "receiver 1011", "call_end 1011", "site 1012", "call_start 1012",
                                             "call_end 1012", "receiver 1012"}));
  expectValid();
}

TEST_F(TalveskEvents, CallEventsReachTheBrokerUnderTheSitesCallsTopic) {
  const std::string missing = ltr::testing::mosquittoMissing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const int port = ltr::testing::freeLoopbackPort();
  ltr::testing::MqttBroker broker(dir_, port);
  ASSERT_TRUE(broker.start());
  ltr::testing::MqttSubscriber sub(port, "ltr/#", "talvesk-sub");
  ASSERT_TRUE(sub.ready("ltr/probe"));
  dir_.write("0001Sys.txt", kFourChannels);
  dir_.write("0001Grp.txt", kThreeGroups);
  const std::vector<json> events = run(kRegularSite, {"TRACKMQTT=mqtt://127.0.0.1:" + std::to_string(port) + "/ltr"});
  EXPECT_EQ(err_.find("dropped"), std::string::npos) << err_;
  std::vector<std::string> want;
  for (const json& e : events)
    if (e["type"].get<std::string>().rfind("call_", 0) == 0) want.push_back(e.dump());
  ASSERT_EQ(want.size(), 10u);
  const std::string topic = "ltr/0001/calls ";
  std::vector<std::string> got;
  EXPECT_TRUE(ltr::testing::pollUntil(
      [&] {
        got.clear();
        for (const std::string& l : sub.lines())
          if (l.compare(0, topic.size(), topic) == 0) got.push_back(json::parse(l.substr(topic.size())).dump());
        return got.size() >= want.size();
      },
      10s));
  EXPECT_EQ(got, want);
  // The site event is published once the site is known, under its id too.
  bool siteSeen = false;
  for (const std::string& l : sub.lines()) siteSeen = siteSeen || l.rfind("ltr/0001/site {", 0) == 0;
  EXPECT_TRUE(siteSeen);
}

// The README's examples on the events of the bundled busy site: the call
// log comes out one row a call, as the call_end events say; the Home
// Assistant sensor is YAML whose templates turn every call event into the
// state and attributes it describes.
TEST_F(TalveskEvents, ReadmeCallLogAndHomeAssistantSensorWorkOnARealRun) {
  for (const char* f : {"0001Sys.txt", "0001Grp.txt"})
    dir_.write(f, ltr::testing::readFile(std::string(LTR_SOURCE_DIR "/samples/tracker/") + f));
  const std::vector<json> events =
      runTracker({"TRACKCOM1=audio:" LTR_SOURCE_DIR "/samples/tracker/busy.flac", "TRACKCOM2=none"});
  dir_.write("calls.jsonl", dir_.read("events.jsonl"));
  std::vector<json> ends = ofType(events, "call_end"), calls;
  ASSERT_GE(ends.size(), 20u);  // the bundled site's 24 calls
  for (const json& e : events)
    if (e["type"].get<std::string>().rfind("call_", 0) == 0) calls.push_back(e);

  if (ltr::testing::run(ltr::testing::shell("command -v jq")).exitCode != 0) {
    ADD_FAILURE() << "jq not installed (tools/setup.sh installs it)";
  } else {
    const std::string script = readmeBlock("A call log as CSV");
    ASSERT_NE(script.find("jq "), std::string::npos) << script;
    Command c = ltr::testing::shell(script);
    c.env = {"PATH=/usr/bin:/bin"};
    c.cwd = dir_.path();
    const Outcome o = ltr::testing::run(c);
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const auto rows = csvRows(dir_.read("calls.csv"));
    ASSERT_EQ(rows.size(), ends.size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"call_id", "start", "end", "duration_s", "site", "channel", "frequency",
                                                 "kind", "id", "id_text", "title", "radio", "radio_title"}));
    for (std::size_t i = 0; i < ends.size(); ++i) {
      const json& e = ends[i];
      const std::vector<std::string>& r = rows[i + 1];
      ASSERT_EQ(r.size(), 13u) << i;
      EXPECT_EQ(r[0], e["call_id"]);
      EXPECT_EQ(r[1], e["start_time"]);
      EXPECT_EQ(r[2], e["time"]);
      EXPECT_DOUBLE_EQ(std::stod(r[3]), e["duration_s"].get<double>());
      EXPECT_EQ(r[4], "Riverside County Trunk");
      EXPECT_EQ(r[5], std::to_string(e["channel"].get<int>()));
      EXPECT_EQ(r[9], e["target"]["text"]);
      EXPECT_EQ(r[10], e["target"]["title"]);
    }
  }

  if (!python("yaml")) GTEST_SKIP() << "python3-yaml not installed (tools/setup.sh installs it)";
  dir_.write("sensor.yaml", readmeBlock("A Home Assistant sensor of the last call"));
  // Each call event through the sensor's templates, as Home Assistant
  // renders them (value_json: the message): one JSON line each.
  dir_.write("render.py", R"(import json, sys, yaml
sensors = yaml.safe_load(open("sensor.yaml"))["mqtt"]["sensor"]
print(json.dumps({k: v for k, v in sensors[0].items() if "template" not in k}))
try:
    import jinja2
except ImportError:
    sys.exit(0)
env = jinja2.Environment()
state = env.from_string(sensors[0]["value_template"])
attributes = env.from_string(sensors[0]["json_attributes_template"])
for line in open("calls.jsonl"):
    event = json.loads(line)
    if event["type"].startswith("call_"):
        print(json.dumps({"state": state.render(value_json=event),
                          "attributes": json.loads(attributes.render(value_json=event))}))
)");
  Command py;
  py.argv = {"/usr/bin/python3", "render.py"};
  py.cwd = dir_.path();
  const Outcome o = ltr::testing::run(py);
  ASSERT_EQ(o.exitCode, 0) << o.err;
  const std::vector<json> out = eventsOf(o.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0]["state_topic"], "ltr/0001/calls");  // where TRACKMQTT=mqtt://broker/ltr puts site 0001's calls
  EXPECT_EQ(out[0]["json_attributes_topic"], "ltr/0001/calls");
  if (out.size() == 1) GTEST_SKIP() << "python3-jinja2 not installed: the templates are not rendered";
  ASSERT_EQ(out.size(), calls.size() + 1);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const json& e = calls[i];
    const json& r = out[i + 1];
    const std::string title = e["target"]["title"];
    EXPECT_EQ(r["state"], title != "?" ? title : e["target"]["text"].get<std::string>()) << e;
    const json& a = r["attributes"];
    EXPECT_EQ(a["event"], e["type"]);
    EXPECT_EQ(a["call_id"], e["call_id"]);
    EXPECT_EQ(a["id"], e["target"]["text"]);
    EXPECT_EQ(a["started"], e["start_time"]);
    EXPECT_EQ(a["duration_s"], e.contains("duration_s") ? e["duration_s"] : json(nullptr)) << e;
  }
}

// The checker holds a stream to its calls: each fault of a real run's
// events, made by hand, is named; a start lost with other events is not.
TEST_F(TalveskEvents, CheckerFindsCallsThatDisagree) {
  if (!python("jsonschema")) GTEST_SKIP() << "python3-jsonschema not installed (tools/setup.sh installs it)";
  dir_.write("0001Sys.txt", kFourChannels);
  dir_.write("0001Grp.txt", kThreeGroups);
  const std::vector<json> events = run(kRegularSite);
  std::size_t start = 0, end = 0;  // the first call's start and end
  for (std::size_t i = 0; i < events.size(); ++i)
    if (events[i]["type"] == "call_start" && start == 0) start = i;
  for (std::size_t i = events.size(); i-- > 0;)
    if (events[i]["type"] == "call_end" && events[i]["call_id"] == events[start]["call_id"]) end = i;
  ASSERT_GT(end, start);
  const std::string id = events[start]["call_id"];
  struct Case {
    const char* what;
    std::function<void(std::vector<json>&)> change;
    std::string said;  // empty: no fault
  };
  const std::vector<Case> cases = {
      {"a millisecond off", [&](std::vector<json>& v) { v[end]["duration_s"] = v[end]["duration_s"].get<double>() + 0.001; },
       "call " + id + ": duration_s "},
      {"another start time", [&](std::vector<json>& v) { v[end]["start_time"] = "2004-11-09T11:33:20.000Z"; },
       "call " + id + ": start_time 2004-11-09T11:33:20.000Z after "},
      {"another channel", [&](std::vector<json>& v) { v[end]["channel"] = 9; }, "call " + id + " moved from channel"},
      {"started twice", [&](std::vector<json>& v) { v.insert(v.begin() + static_cast<long>(end), v[start]); },
       "call " + id + " starts again"},
      {"never started", [&](std::vector<json>& v) { v.erase(v.begin() + static_cast<long>(start)); },
       "call_end of call " + id + ", which never started"},
      {"start lost with the events", [&](std::vector<json>& v) { v.erase(v.begin() + static_cast<long>(start)); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<json> v = events;
    c.change(v);
    std::string text;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!c.said.empty()) v[i]["seq"] = i + 1;  // else the start's seq is missing: events lost
      text += v[i].dump() + "\n";
    }
    dir_.write("changed.jsonl", text);
    const Outcome o = check("changed.jsonl");
    if (c.said.empty()) {
      EXPECT_EQ(o.exitCode, 0) << o.err;
      EXPECT_NE(o.err.find("events lost"), std::string::npos) << o.err;
    } else {
      EXPECT_EQ(o.exitCode, 1) << o.err;
      EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
    }
  }
}

}  // namespace
