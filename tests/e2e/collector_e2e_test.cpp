// Many sites into one PostgreSQL: two real trackers on two generated sites
// publish to one real mosquitto broker under prefixes of their own, and
// tools/collect_calls.py writes their calls to a real PostgreSQL server made
// in the test's folder on a free port (as `nobody` when the test runs as
// root, since PostgreSQL refuses to run as root). One row a call_end, with
// the fields its event gave, the calls the receiver was tuned to followed,
// and an event delivered twice stored once.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_receiver.h"
#include "tests/e2e/talvesk_sites.h"
#include "tests/support/daemon.h"
#include "tests/support/files.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

using ltr::testing::Command;
using ltr::testing::Outcome;
using ltr::testing::TempDir;
using nlohmann::json;
using namespace std::chrono_literals;

const std::string kPgBin = "/usr/lib/postgresql/15/bin/";

// Runs commands as `nobody` when this runs as root; as itself otherwise.
std::vector<std::string> asServerUser(std::vector<std::string> argv) {
  if (::geteuid() != 0) return argv;
  std::vector<std::string> v{"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
  v.insert(v.end(), argv.begin(), argv.end());
  return v;
}

// A PostgreSQL server of the test's own, stopped with the test.
class Postgres {
 public:
  Postgres(const TempDir& dir, int port) : port_(port), data_(dir / "pg" / "data") {
    const std::filesystem::path pg = dir / "pg";
    std::filesystem::create_directories(pg);
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (nobody == nullptr || ::chown(pg.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        why_ = "no user nobody to run PostgreSQL as";
        return;
      }
      ::chmod(dir.path().c_str(), 0755);  // nobody passes through to its folder
    }
    Command init;
    init.argv = asServerUser({kPgBin + "initdb", "-D", data_.string(), "-U", "postgres", "-A", "trust", "--no-sync",
                              "--locale=C", "-E", "UTF8"});
    init.env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    init.cwd = pg;
    const Outcome o = ltr::testing::run(init);
    if (o.exitCode != 0) {
      why_ = "initdb failed: " + o.out + o.err;
      return;
    }
    server_ = std::make_unique<ltr::testing::Daemon>(
        asServerUser({kPgBin + "postgres", "-D", data_.string(), "-p", std::to_string(port), "-k", pg.string(), "-c",
                      "listen_addresses=127.0.0.1", "-c", "fsync=off"}),
        port);
    if (!server_->ready()) why_ = "postgres did not start: " + server_->errSoFar();
  }
  const std::string& why() const { return why_; }
  std::string dsn(const std::string& db) const {
    return "host=127.0.0.1 port=" + std::to_string(port_) + " user=postgres dbname=" + db;
  }
  // psql's unaligned rows ("a|b|c" a line).
  Outcome psql(const std::string& db, const std::string& sql) const {
    Command c;
    c.argv = {"/usr/bin/psql", "-X", "-At", "-v", "ON_ERROR_STOP=1", "-d", dsn(db), "-c", sql};
    c.env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    c.limit = 10s;
    return ltr::testing::run(c);
  }

 private:
  int port_;
  std::filesystem::path data_;
  std::string why_;
  std::unique_ptr<ltr::testing::Daemon> server_;
};

std::vector<json> jsonLines(const std::string& text) {
  std::vector<json> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) v.push_back(json::parse(l));
  return v;
}

std::string missingPieces() {
  if (std::string m = ltr::testing::mosquittoMissing(); !m.empty()) return m;
  for (const std::string& p : {kPgBin + "initdb", kPgBin + "postgres", std::string("/usr/bin/psql")})
    if (::access(p.c_str(), X_OK) != 0) return p + " not installed (tools/setup.sh installs postgresql)";
  if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0) return "no setpriv to run PostgreSQL as nobody";
  if (ltr::testing::run(ltr::testing::shell("/usr/bin/python3 -c 'import psycopg2' 2>&1")).exitCode != 0)
    return "python3-psycopg2 not installed (tools/setup.sh installs it)";
  return {};
}

void publish(int port, const std::string& topic, const std::string& message) {
  Command c;
  c.argv = {"/usr/bin/mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(port), "-q", "1", "-t", topic, "-m", message};
  EXPECT_EQ(ltr::testing::run(c).exitCode, 0);
}

TEST(Collector, CallsOfTwoTrackersThroughOneBrokerLandInPostgres) {
  if (const std::string m = missingPieces(); !m.empty()) GTEST_SKIP() << m;
  TempDir dir("collector");
  Postgres pg(dir, ltr::testing::freeLoopbackPort());
  ASSERT_EQ(pg.why(), "");
  ASSERT_EQ(pg.psql("postgres", "CREATE DATABASE ltr").exitCode, 0);
  const int mqttPort = ltr::testing::freeLoopbackPort();
  ltr::testing::MqttBroker broker(dir, mqttPort);
  ASSERT_TRUE(broker.start());

  Command collect;
  collect.argv = {"/usr/bin/python3", LTR_SOURCE_DIR "/tools/collect_calls.py", "--broker",
                  "127.0.0.1:" + std::to_string(mqttPort), "--dsn", pg.dsn("ltr")};
  collect.env = {"PATH=/usr/bin:/bin"};
  collect.limit = 28s;
  ltr::testing::Process collector(collect);
  // Subscribed once a probe it was sent is stored.
  const auto rows = [&](const std::string& where) {
    const Outcome o = pg.psql("ltr", "SELECT count(*) FROM calls WHERE " + where);
    return o.exitCode == 0 ? std::stoi(o.out) : -1;
  };
  int probes = 0;
  const auto probe = [&] {
    const std::string id = "probe-" + std::to_string(++probes);
    publish(mqttPort, "ltr/probe/0000/calls",
            R"({"type":"call_end","time":"2026-12-26T00:00:01.000Z","site":"0000","call_id":")" + id +
                R"(","channel":1,"start_time":"2026-12-26T00:00:00.000Z","duration_s":1.0})");
    return id;
  };
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return rows("call_id = '" + probe() + "'") == 1; }, 10s, 200ms))
      << collector.errSoFar();

  // Two receivers, two sites, each under a prefix of its own.
  std::map<std::string, std::string> sites{{"ltr/rx1", ltr::testing::kRegularSite}};
  std::string second = ltr::testing::kRegularSite;
  second.replace(second.find("site area=1"), 11, "site area=0");
  sites["ltr/rx2"] = second;
  ltr::testing::PtyReceiver receiver;
  ASSERT_TRUE(receiver.ok());
  std::map<std::string, std::vector<json>> events;
  for (const auto& [prefix, scenario] : sites) {
    const std::string name = prefix.substr(4);
    std::filesystem::create_directory(dir / name);
    dir.write(name + "/site.scn", scenario);
    for (const char* site : {"0000", "0001"})
      dir.write(name + "/" + site + "Sys.txt", "Test Site\n   851.0125,1\n   851.0375,2\n   851.0625,3\n   851.0875,4\n");
    Command gen;
    gen.argv = {LTR_BINARY_DIR "/ltrgen", "site.scn", "--edges", "site.edges"};
    gen.cwd = dir / name;
    ASSERT_EQ(ltr::testing::run(gen).exitCode, 0);
    Command c;
    c.argv = {LTR_BINARY_DIR "/talvesk"};
    c.env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TRACKCONSOLE=none", "TRACKPACE=fast", "TRACKSTARTTIME=1100000000",
             "TRACKCOM1=edges:site.edges", "TRACKEVENTS=events.jsonl", "TRACKCALLLOG=OFF",
             "TRACKMQTT=mqtt://127.0.0.1:" + std::to_string(mqttPort) + "/" + prefix, "TRACKCOM2=" + receiver.path(),
             "TRACKSCANPORT=COM2", "TRACKSCAN=" + std::string(name == "rx1" ? "AR5000" : "NONE")};
    c.cwd = dir / name;
    const Outcome o = ltr::testing::run(c);
    ASSERT_EQ(o.exitCode, 0) << o.err;
    events[prefix] = jsonLines(dir.read(name + "/events.jsonl"));
  }

  std::map<std::pair<std::string, std::string>, json> ends;
  // Two trackers started at one TRACKSTARTTIME give the same call ids: a
  // call is its source's.
  std::set<std::pair<std::string, std::string>> tuned;
  for (const auto& [prefix, list] : events)
    for (const json& e : list) {
      if (e["type"] == "call_end") ends[{prefix, e["call_id"]}] = e;
      if (e["type"] == "receiver" && e.contains("call_id")) tuned.insert({prefix, e["call_id"]});
    }
  ASSERT_EQ(ends.size(), 10u);
  ASSERT_FALSE(tuned.empty());
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return rows("source IN ('ltr/rx1', 'ltr/rx2')") == 10; }, 10s, 100ms))
      << rows("true") << " rows; " << collector.errSoFar();

  // One of them again, as QoS 1 may deliver it, and a probe behind it.
  const json& again = ends.begin()->second;
  publish(mqttPort, ends.begin()->first.first + "/" + again["site"].get<std::string>() + "/calls", again.dump());
  const std::string last = probe();
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return rows("call_id = '" + last + "'") == 1; }, 10s, 100ms));
  EXPECT_EQ(rows("source IN ('ltr/rx1', 'ltr/rx2')"), 10);

  const Outcome table = pg.psql(
      "ltr",
      "SELECT source, call_id, site, site_title, channel, coalesce(frequency, ''), target_kind, target_id, target_text, "
      "coalesce(target_title, ''), priority, (extract(epoch FROM start_time) * 1000)::bigint, "
      "(extract(epoch FROM end_time) * 1000)::bigint, duration_s, followed FROM calls WHERE source IN ('ltr/rx1', 'ltr/rx2')");
  ASSERT_EQ(table.exitCode, 0) << table.err;
  std::istringstream in(table.out);
  int checked = 0;
  std::set<std::string> sitesSeen;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string c; std::getline(cells, c, '|');) f.push_back(c);
    ASSERT_EQ(f.size(), 15u) << line;
    SCOPED_TRACE(line);
    const auto e = ends.find({f[0], f[1]});
    ASSERT_NE(e, ends.end());
    const json& ev = e->second;
    EXPECT_EQ(f[2], ev["site"]);
    EXPECT_EQ(f[3], ev["site_title"]);
    EXPECT_EQ(f[4], std::to_string(ev["channel"].get<int>()));
    EXPECT_EQ(f[5], ev.value("frequency", ""));
    EXPECT_EQ(f[6], ev["target"]["kind"]);
    EXPECT_EQ(f[7], std::to_string(ev["target"]["id"].get<int>()));
    EXPECT_EQ(f[8], ev["target"]["text"]);
    EXPECT_EQ(f[9], ev["target"]["title"]);
    EXPECT_EQ(f[10], std::to_string(ev["priority"].get<int>()));
    const long long start = std::stoll(f[11]), end = std::stoll(f[12]);
    EXPECT_NEAR(std::stod(f[13]), ev["duration_s"].get<double>(), 1e-9);
    EXPECT_EQ(end - start, std::llround(ev["duration_s"].get<double>() * 1000));
    EXPECT_EQ(start / 1000 / 1000000, 1100);  // TRACKSTARTTIME's day
    EXPECT_EQ(f[14], tuned.count({f[0], f[1]}) ? "t" : "f");
    sitesSeen.insert(f[2]);
    ++checked;
  }
  EXPECT_EQ(checked, 10);
  EXPECT_EQ(sitesSeen, (std::set<std::string>{"0000", "0001"}));
  collector.signal(SIGTERM);
  const Outcome done = collector.wait();
  EXPECT_EQ(done.exitCode, 0) << done.err;
  EXPECT_NE(done.err.find("calls stored"), std::string::npos) << done.err;
}

}  // namespace
