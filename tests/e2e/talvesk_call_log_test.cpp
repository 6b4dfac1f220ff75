// The call log from real runs of talvesk at fast pace on generated sites:
// one row a call of the truth with the fields its events gave it; a kill -9
// in the middle of a busy run leaves a sound database with every call it had
// committed; an output it cannot write is said and the run goes on. Then
// ltrcalls on a database made by hand: its filters, its three formats, its
// errors, and --play handing files to a player without a shell.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calllog/call_db.h"
#include "tests/e2e/pty_receiver.h"
#include "tests/e2e/talvesk_sites.h"
#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

using ltr::testing::Command;
using ltr::testing::Outcome;
using ltr::testing::TempDir;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kFourChannels =
    "Test Site\nMAP=55555555\n   851.0125,1\n   851.0375,2\n   851.0625,3\n   851.0875,4\n";
constexpr const char* kThreeGroups =
    ";VER=3\n010a,7,20,\"Fire\",0,0,0\n0305,7,10,\"Police\",0,0,0\n0207,7,60,\"Roads\",0,0,0\n";
constexpr long long kStartMs = 1100000000000LL;  // TRACKSTARTTIME of the runs

std::vector<json> jsonLines(const std::string& text) {
  std::vector<json> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) v.push_back(json::parse(l));
  return v;
}

// "2004-11-09T11:33:22.291Z" as milliseconds since 1970.
long long msOf(const std::string& t) {
  std::tm tm{};
  std::istringstream in(t.substr(0, 19));
  in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
  return static_cast<long long>(timegm(&tm)) * 1000 + std::stoll(t.substr(20, 3));
}

// One value of a statement on the file, as another program would see it.
std::string sql(const std::filesystem::path& db, const std::string& statement) {
  sqlite3* h = nullptr;
  std::string out = "(error)";
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(h, 2000);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(h, statement.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s, 0);
      out = t != nullptr ? reinterpret_cast<const char*>(t) : "(null)";
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(h);
  return out;
}

int rowCount(const std::filesystem::path& db) {
  const std::string n = sql(db, "SELECT count(*) FROM calls");
  return n == "(error)" ? -1 : std::stoi(n);
}

Outcome ltrcalls(const TempDir& dir, std::vector<std::string> args, std::vector<std::string> env = {}) {
  Command c;
  c.argv = {LTR_BINARY_DIR "/ltrcalls"};
  c.argv.insert(c.argv.end(), args.begin(), args.end());
  c.env = {"PATH=/usr/bin:/bin", "TZ=UTC"};
  c.env.insert(c.env.end(), env.begin(), env.end());
  c.cwd = dir.path();
  c.limit = 10s;
  return ltr::testing::run(c);
}

Command tracker(const TempDir& dir, const std::string& input, std::vector<std::string> extra = {}) {
  Command c;
  c.argv = {LTR_BINARY_DIR "/talvesk"};
  c.env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TRACKCONSOLE=none", "TRACKPACE=fast", "TRACKSTARTTIME=1100000000",
           "TRACKCOM1=" + input, "TRACKSCAN=NONE", "TRACKEVENTS=events.jsonl"};
  for (const std::string& e : extra) {  // replaces a default of the same key
    const std::string key = e.substr(0, e.find('=') + 1);
    std::erase_if(c.env, [&](const std::string& d) { return d.rfind(key, 0) == 0; });
    c.env.push_back(e);
  }
  c.cwd = dir.path();
  c.limit = 25s;
  return c;
}

void generate(const TempDir& dir, const std::string& scenario, std::vector<std::string> args) {
  Command gen;
  gen.argv = {LTR_BINARY_DIR "/ltrgen", scenario};
  gen.argv.insert(gen.argv.end(), args.begin(), args.end());
  gen.env = {"PATH=/usr/bin:/bin"};
  gen.cwd = dir.path();
  const Outcome o = ltr::testing::run(gen);
  ASSERT_EQ(o.exitCode, 0) << o.err;
}

std::map<std::string, json> callEnds(const std::string& events) {
  std::map<std::string, json> ends;
  for (const json& e : jsonLines(events))
    if (e["type"] == "call_end") ends[e["call_id"]] = e;
  return ends;
}

TEST(TalveskCallLog, EveryCallOfAGeneratedSiteIsOneRowWithItsEventsFields) {
  TempDir dir("calllog-site");
  dir.write("site.scn", ltr::testing::kRegularSite);
  dir.write("0001Sys.txt", kFourChannels);
  dir.write("0001Grp.txt", kThreeGroups);
  generate(dir, "site.scn", {"--edges", "site.edges", "--calls", "site.calls"});
  ltr::testing::PtyReceiver receiver;
  ASSERT_TRUE(receiver.ok());
  const Outcome run = ltr::testing::run(tracker(dir, "edges:site.edges",
                                                {"TRACKCOM2=" + receiver.path(), "TRACKSCANPORT=COM2", "TRACKSCAN=AR5000",
                                                 "TRACKSCANPARK=999.9875"}));
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const Outcome q = ltrcalls(dir, {"--format", "jsonl"});
  ASSERT_EQ(q.exitCode, 0) << q.err;
  const std::vector<json> rows = jsonLines(q.out);

  // The truth: START END CHANNEL ID, seconds from the start, the ID in hex.
  struct Sent {
    double start, end;
    int channel, id;
  };
  std::vector<Sent> sent;
  std::istringstream in(dir.read("site.calls"));
  for (std::string l; std::getline(in, l);) {
    if (l.empty() || l[0] == '#') continue;
    std::istringstream f(l);
    Sent s{};
    std::string id;
    f >> s.start >> s.end >> s.channel >> id;
    s.id = std::stoi(id, nullptr, 16);
    sent.push_back(s);
  }
  ASSERT_EQ(sent.size(), 5u);
  ASSERT_EQ(rows.size(), sent.size()) << q.out;
  std::sort(sent.begin(), sent.end(), [](const Sent& a, const Sent& b) { return a.start < b.start; });
  const std::map<std::string, json> ends = callEnds(dir.read("events.jsonl"));
  std::set<std::string> tuned;
  for (const json& e : jsonLines(dir.read("events.jsonl")))
    if (e["type"] == "receiver" && e.contains("call_id")) tuned.insert(e["call_id"]);
  ASSERT_FALSE(tuned.empty());

  for (std::size_t i = 0; i < rows.size(); ++i) {
    const json& r = rows[i];
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(r["channel"], sent[i].channel);
    EXPECT_EQ(r["target"]["id"], sent[i].id);
    EXPECT_EQ(r["target"]["kind"], "group");
    const long long start = msOf(r["start_time"]), end = msOf(r["end_time"]);
    EXPECT_NEAR(static_cast<double>(start - kStartMs) / 1000, sent[i].start, 1.0);
    // Its end is the end of its hang time, after the carrier's drop.
    EXPECT_GE(static_cast<double>(end - kStartMs) / 1000, sent[i].end - 1.0);
    EXPECT_LE(static_cast<double>(end - kStartMs) / 1000, sent[i].end + 6.0);
    EXPECT_DOUBLE_EQ(r["duration_s"].get<double>(), static_cast<double>(end - start) / 1000);
    EXPECT_EQ(r["site"], "0001");
    EXPECT_EQ(r["site_title"], "Test Site");
    EXPECT_EQ(r.contains("recording"), false);
    // The same call as the events tell it, under the same id.
    ASSERT_EQ(ends.count(r["call_id"]), 1u);
    const json& e = ends.at(r["call_id"]);
    for (const char* field : {"site", "site_title", "channel", "start_time", "priority", "target", "radio", "duration_s",
                              "frequency", "frequency_hz"})
      EXPECT_EQ(r.contains(field) ? r[field] : json(), e.contains(field) ? e[field] : json()) << field;
    EXPECT_EQ(r["end_time"], e["time"]);
    EXPECT_EQ(r["followed"].get<bool>(), tuned.count(r["call_id"]) == 1);
  }
  // What the site's files say of them: the frequency of the channel (none for
  // the one learned from the air), the group's title and priority.
  EXPECT_EQ(rows[0]["frequency"], "851.0125");
  EXPECT_EQ(rows[0]["target"]["title"], "Fire");
  EXPECT_EQ(rows[0]["target"]["priority"], 20);
  EXPECT_EQ(rows[4]["channel"], 5);
  EXPECT_FALSE(rows[4].contains("frequency"));
  EXPECT_EQ(sql(dir / "calls.db", "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(sql(dir / "calls.db", "PRAGMA user_version"), std::to_string(ltr::kCallLogSchemaVersion));

  // Another run in the same folder adds its calls to the same log.
  const Outcome again = ltr::testing::run(tracker(dir, "edges:site.edges", {"TRACKSTARTTIME=1100001000"}));
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(rowCount(dir / "calls.db"), 10);
  // OFF keeps none.
  std::filesystem::remove(dir / "calls.db");
  const Outcome off = ltr::testing::run(tracker(dir, "edges:site.edges", {"TRACKCALLLOG=OFF"}));
  ASSERT_EQ(off.exitCode, 0) << off.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "calls.db"));
}

// Lines of `text` to the FIFO at `path` in pieces, as a receiver's program
// would write them; `between` after each piece says whether to go on.
template <class Between>
bool feedFifo(const std::filesystem::path& path, const std::string& text, std::size_t pieces, Between between) {
  int fd = -1;
  // Open only once the reader has: a writer that blocks could hang the test.
  if (!ltr::testing::pollUntil([&] { return (fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, 10s)) return false;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::size_t at = 0;
  for (std::size_t i = 1; i <= pieces && at < text.size(); ++i) {
    std::size_t end = i == pieces ? text.size() : text.find('\n', text.size() * i / pieces);
    end = end == std::string::npos ? text.size() : end + 1;
    for (std::size_t p = at; p < end;) {
      const ssize_t n = ::write(fd, text.data() + p, end - p);
      if (n <= 0) {
        ::close(fd);
        return true;  // the reader went
      }
      p += static_cast<std::size_t>(n);
    }
    at = end;
    if (!between()) break;
  }
  ::close(fd);
  return true;
}

TEST(TalveskCallLog, KillNineInABusyRunLeavesASoundLogOfTheCallsItHadWritten) {
  ::signal(SIGPIPE, SIG_IGN);
  TempDir dir("calllog-kill");
  for (const char* f : {"0001Sys.txt", "0001Grp.txt"})
    dir.write(f, ltr::testing::readFile(std::string(LTR_SOURCE_DIR "/samples/tracker/") + f));
  generate(dir, LTR_SOURCE_DIR "/samples/tracker/day.scn", {"--edges", "day.edges", "--duration", "1800"});
  ASSERT_EQ(::mkfifo((dir / "in.fifo").c_str(), 0600), 0);
  ltr::testing::Process p(tracker(dir, "edges:in.fifo"));
  int seen = 0, fed = 0;
  bool killed = false;
  const auto committed = [&] { return (seen = std::max(seen, rowCount(dir / "calls.db"))) >= 100; };
  ASSERT_TRUE(feedFifo(dir / "in.fifo", dir.read("day.edges"), 200, [&] {
    if (killed) return false;
    // Half the day holds some 200 calls: the log's writer, which commits
    // every 200 ms, gets its time to show 100 before the rest goes in (a
    // fast tracker could take the whole day first, a busy machine starve
    // the writer).
    if (++fed == 100) ltr::testing::pollUntil(committed, 10s);
    if (!committed()) return true;
    // The next piece is on its way in: the tracker is busy when it dies.
    killed = true;
    return true;
  }));
  ASSERT_TRUE(killed) << "the log never had 100 calls";
  p.signal(SIGKILL);
  const Outcome o = p.wait();
  ASSERT_EQ(o.exitCode, 128 + SIGKILL) << o.err;

  const std::filesystem::path db = dir / "calls.db";
  EXPECT_EQ(sql(db, "PRAGMA integrity_check"), "ok");
  const int rows = rowCount(db);
  EXPECT_GE(rows, seen);  // nothing committed is lost
  // Every row is a whole call: the one its call_end event told, to the millisecond.
  const std::map<std::string, json> ends = callEnds(dir.read("events.jsonl"));
  const Outcome q = ltrcalls(dir, {"--format", "jsonl"});
  ASSERT_EQ(q.exitCode, 0) << q.err;
  const std::vector<json> got = jsonLines(q.out);
  ASSERT_EQ(static_cast<int>(got.size()), rows);
  for (const json& r : got) {
    ASSERT_EQ(ends.count(r["call_id"]), 1u) << r.dump();
    const json& e = ends.at(r["call_id"]);
    EXPECT_EQ(r["start_time"], e["start_time"]);
    EXPECT_EQ(r["end_time"], e["time"]);
    EXPECT_EQ(r["target"], e["target"]);
  }
  // The killed run's log takes the next run's calls.
  const Outcome next = ltr::testing::run(tracker(dir, "edges:day.edges", {"TRACKSTARTTIME=1200000000"}));
  ASSERT_EQ(next.exitCode, 0) << next.err;
  EXPECT_GT(rowCount(db), rows + 300);
  EXPECT_EQ(sql(db, "PRAGMA integrity_check"), "ok");
}

TEST(TalveskCallLog, ALogItCannotWriteIsSaidAndTheRunGoesOn) {
  TempDir dir("calllog-fail");
  dir.write("site.scn", ltr::testing::kRegularSite);
  generate(dir, "site.scn", {"--edges", "site.edges"});
  {  // a log of a newer version of the program
    sqlite3* h = nullptr;
    sqlite3_open((dir / "newer.db").c_str(), &h);
    sqlite3_exec(h, "CREATE TABLE calls(later); PRAGMA user_version=2", nullptr, nullptr, nullptr);
    sqlite3_close(h);
  }
  const std::string newer = dir.read("newer.db");
  const struct {
    const char* log;
    const char* says;
  } cases[] = {
      {"no-such-folder/calls.db", "no-such-folder/calls.db: unable to open database file"},
      {"newer.db", "newer.db: a call log of schema version 2, newer than this program's (1); left as it is; no calls logged"},
      {"0001Grp.txt", "TRACKCALLLOG: 0001Grp.txt: one of the programs' own files; not written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    std::filesystem::remove(dir / "events.jsonl");
    const Outcome o = ltr::testing::run(tracker(dir, "edges:site.edges", {std::string("TRACKCALLLOG=") + c.log}));
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    // The tracker did its work all the same; only a log lost makes it a failed run.
    EXPECT_EQ(callEnds(dir.read("events.jsonl")).size(), 5u);
    EXPECT_EQ(o.exitCode, std::string(c.log) == "0001Grp.txt" ? 0 : 1) << o.err;
  }
  EXPECT_EQ(dir.read("newer.db"), newer);
  EXPECT_EQ(dir.read("0001Grp.txt").find("SQLite"), std::string::npos);
}

// A read-only folder, really: a read-only tmpfs in a mount namespace of its
// own (unshare, so no root is needed where user namespaces are allowed).
TEST(TalveskCallLog, AReadOnlyFolderIsSaidAndTheRunGoesOn) {
  TempDir dir("calllog-ro");
  dir.write("site.scn", ltr::testing::kRegularSite);
  generate(dir, "site.scn", {"--edges", "site.edges"});
  dir.write("ro.sh", R"(set -u
mkdir -p ro
mount -t tmpfs -o ro,size=64k tmpfs ro || exit 77
env -i PATH=/usr/bin:/bin TZ=UTC TRACKCONSOLE=none TRACKPACE=fast TRACKSTARTTIME=1100000000 TRACKSCAN=NONE \
  TRACKCOM1=edges:site.edges TRACKEVENTS=events.jsonl TRACKCALLLOG=ro/calls.db "$TALVESK" >out.txt 2>err.txt
echo $? > rc
)");
  Command c;
  c.argv = {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", (dir / "ro.sh").string()};
  c.env = {"PATH=/usr/bin:/bin", "TALVESK=" LTR_BINARY_DIR "/talvesk"};
  c.cwd = dir.path();
  c.limit = 25s;
  const Outcome o = ltr::testing::run(c);
  if (o.exitCode == 77 || (o.exitCode != 0 && o.err.find("unshare") != std::string::npos))
    GTEST_SKIP() << "no read-only tmpfs of the test's own (user or mount namespaces not allowed here): " << o.err;
  ASSERT_EQ(o.exitCode, 0) << o.err;
  const std::string err = dir.read("err.txt");
  EXPECT_EQ(dir.read("rc"), "1\n") << err;
  EXPECT_NE(err.find("ro/calls.db: unable to open database file (Read-only file system); no calls logged"),
            std::string::npos)
      << err;
  EXPECT_EQ(callEnds(dir.read("events.jsonl")).size(), 5u);
}

// A log as another writer of this schema would leave it, row by row in SQL.
class LtrcallsOnAFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::string why;
      ASSERT_TRUE(ltr::CallDb::open((dir / "calls.db").string(), ltr::CallDb::Mode::write, why)) << why;
    }
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "calls.db").c_str(), &h), SQLITE_OK);
    const char* rows = R"sql(
INSERT INTO calls VALUES ('a-1', '0001', 'Riverside County Trunk', 2, '851.0375', 851037500, 'group', 522,
  '2-010 020A', 'Fire, "Main"', 20, 4660, '1234', 'Engine 7', 51, 20, 1798243198000, 1798243203500, 5500, 1,
  'rec/a 1;touch pwned.opus');
INSERT INTO calls VALUES ('a-2', '0001', 'Riverside County Trunk', 3, '851.0625', 851062500, 'group', 773,
  '3-005 0305', 'Police', 10, NULL, NULL, NULL, NULL, 10, 1798272000000, 1798272001200, 1200, 0, NULL);
INSERT INTO calls VALUES ('b-1', 'a535', 'Harbour Net', 104, NULL, NULL, 'radio', 522, '522', 'Unit' || char(27) || '[31m 9',
  51, NULL, NULL, NULL, NULL, 51, 1798288200250, 1798288230250, 30000, 0, NULL);
)sql";
    ASSERT_EQ(sqlite3_exec(h, rows, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
    std::filesystem::create_directory(dir / "rec");
    dir.write("rec/a 1;touch pwned.opus", "not really sound");
    dir.write("player.sh", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> played.txt\necho >> played.txt\n");
    std::filesystem::permissions(dir / "player.sh", std::filesystem::perms::owner_all);
  }

  std::vector<std::string> ids(std::vector<std::string> args) {
    args.insert(args.end(), {"--format", "jsonl"});
    const Outcome o = ltrcalls(dir, args);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    std::vector<std::string> v;
    for (const json& r : jsonLines(o.out)) v.push_back(r["call_id"]);
    return v;
  }

  TempDir dir{"ltrcalls"};
};

TEST_F(LtrcallsOnAFixture, FiltersFindTheCallsAsked) {
  using V = std::vector<std::string>;
  const struct {
    std::vector<std::string> args;
    V want;
  } cases[] = {
      {{}, {"a-1", "a-2", "b-1"}},
      {{"--group", "0x20a"}, {"a-1"}},
      {{"--group", "#020A"}, {"a-1"}},
      {{"--group", "522"}, {"a-1"}},  // a group's number, not the radio 522 called
      {{"--group", "2-010 020A"}, {"a-1"}},
      {{"--group", "POLICE"}, {"a-2"}},
      {{"--group", "%"}, {}},
      {{"--radio", "4660"}, {"a-1"}},
      {{"--radio", "522"}, {"b-1"}},
      {{"--radio", "engine"}, {"a-1"}},
      {{"--site", "harbour"}, {"b-1"}},
      {{"--site", "0001"}, {"a-1", "a-2"}},
      {{"--site", "1"}, {"a-1", "a-2"}},
      {{"--site", "A535"}, {"b-1"}},  // hex, as the files name it
      {{"--day", "2026-12-26"}, {"a-2", "b-1"}},
      {{"--since", "2026-12-26T08:00", "--until", "2026-12-26 12:30"}, {"a-2"}},
      {{"--since", "2026-12-26T12:30:00.250Z"}, {"b-1"}},
      {{"--min-duration", "5.5"}, {"a-1", "b-1"}},
      {{"--last", "2"}, {"b-1", "a-2"}},
      {{"--site", "0001", "--min-duration", "2", "--day", "2026-12-25"}, {"a-1"}},
  };
  for (const auto& c : cases) {
    std::string said;
    for (const std::string& a : c.args) said += a + " ";
    EXPECT_EQ(ids(c.args), c.want) << said;
  }
}

TEST_F(LtrcallsOnAFixture, TableCsvAndJsonLines) {
  const Outcome table = ltrcalls(dir, {});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  std::istringstream lines(table.out);
  std::vector<std::string> t;
  for (std::string l; std::getline(lines, l);) t.push_back(l);
  ASSERT_EQ(t.size(), 4u) << table.out;
  EXPECT_EQ(t[0].rfind("START (UTC)", 0), 0u);
  EXPECT_EQ(t[1].rfind("2026-12-25 23:59:58    5.500 0001    2 851.0375  2-010 020A Fire, \"Main\"", 0), 0u) << t[1];
  EXPECT_NE(t[1].find("1234 Engine 7"), std::string::npos);
  EXPECT_NE(t[1].find(" * rec/a 1;touch pwned.opus"), std::string::npos) << t[1];
  // User text reaches the terminal with its control characters shown, not obeyed.
  EXPECT_EQ(table.out.find('\x1b'), std::string::npos);
  EXPECT_NE(t[3].find("522 Unit\\x1b[31m 9"), std::string::npos) << t[3];

  const Outcome csv = ltrcalls(dir, {"--format", "csv", "--group", "0x20a"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "call_id,start,end,duration_s,site,site_title,channel,frequency,kind,id,id_text,title,priority,radio,"
            "radio_text,radio_title,followed,recording\r\n"
            "a-1,2026-12-25T23:59:58.000Z,2026-12-26T00:00:03.500Z,5.500,0001,Riverside County Trunk,2,851.0375,group,"
            "522,2-010 020A,\"Fire, \"\"Main\"\"\",20,4660,1234,Engine 7,1,rec/a 1;touch pwned.opus\r\n");

  const Outcome jl = ltrcalls(dir, {"--format", "jsonl", "--radio", "522"});
  ASSERT_EQ(jl.exitCode, 0) << jl.err;
  EXPECT_EQ(json::parse(jl.out), json::parse(R"({"call_id":"b-1","site":"a535","site_title":"Harbour Net","channel":104,
    "start_time":"2026-12-26T12:30:00.250Z","end_time":"2026-12-26T12:30:30.250Z","duration_s":30.0,"priority":51,
    "target":{"id":522,"text":"522","kind":"radio","title":"Unit\u001b[31m 9","priority":51},"followed":false})"));
}

TEST_F(LtrcallsOnAFixture, PlayHandsTheFileToThePlayerWithoutAShell) {
  const std::string player = (dir / "player.sh").string();
  Outcome o = ltrcalls(dir, {"--play", "--group", "0x20a", "--player", player + " --flag"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  // One argument whatever the path holds; nothing of it was run.
  const std::string file = std::filesystem::canonical(dir / "rec/a 1;touch pwned.opus").string();
  EXPECT_EQ(dir.read("played.txt"), "2|--flag|" + file + "|\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned.opus"));
  // $PLAYER when no option and no setting names one; TRACKCALLPLAYER over it.
  std::filesystem::remove(dir / "played.txt");
  o = ltrcalls(dir, {"--play"}, {"PLAYER=" + player});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(dir.read("played.txt"), "1|" + file + "|\n");
  o = ltrcalls(dir, {"--play"}, {"PLAYER=/nonexistent/player", "TRACKCALLPLAYER=" + player});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  // A player that is not there, and calls without a recording.
  o = ltrcalls(dir, {"--play", "--player", "/nonexistent/player"});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.err.find("/nonexistent/player: No such file or directory"), std::string::npos) << o.err;
  o = ltrcalls(dir, {"--play", "--site", "harbour", "--player", player});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.err.find("1 call found, none with a recording to play"), std::string::npos) << o.err;
}

TEST_F(LtrcallsOnAFixture, BadOptionsAndLogsItCannotReadAreSaid) {
  const std::string before = dir.read("calls.db");
  const struct {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"--format", "xml"}, 2, "ltrcalls: --format xml: expected table, csv or jsonl"},
      {{"--min-duration", "-1"}, 2, "--min-duration -1: not a number of seconds from 0 to 86400"},
      {{"--min-duration", "nan"}, 2, "not a number of seconds"},
      {{"--last", "0"}, 2, "--last 0: not a whole number from 1 to 100000000"},
      {{"--day", "2026-02-30"}, 2, "--day 2026-02-30: not a date"},
      {{"--since", "yesterday"}, 2, "--since yesterday: not a time"},
      {{"--group"}, 2, "--group: needs a value"},
      {{"--frobnicate"}, 2, "--frobnicate: no such option"},
      {{"--db", "missing.db"}, 1, "ltrcalls: missing.db: No such file or directory\nltrcalls: talvesk writes calls.db"},
      {{"--db", "player.sh"}, 1, "player.sh: file is not a database"},
      {{"--db", "rec"}, 1, "rec: not a regular file"},
  };
  for (const auto& c : cases) {
    const Outcome o = ltrcalls(dir, c.args);
    EXPECT_EQ(o.exitCode, c.code) << c.says << ": " << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
  // A reader never writes the log.
  EXPECT_EQ(ltrcalls(dir, {"--last", "1"}).exitCode, 0);
  EXPECT_EQ(dir.read("calls.db"), before);
  // TRACKCALLLOG names the log when --db does not.
  std::filesystem::rename(dir / "calls.db", dir / "site.db");
  EXPECT_EQ(ltrcalls(dir, {}, {"TRACKCALLLOG=site.db"}).exitCode, 0);
  // A newer program's log is refused and left alone.
  {
    sqlite3* h = nullptr;
    sqlite3_open((dir / "site.db").c_str(), &h);
    sqlite3_exec(h, "PRAGMA user_version=2", nullptr, nullptr, nullptr);
    sqlite3_close(h);
  }
  const Outcome o = ltrcalls(dir, {"--db", "site.db"});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.err.find("site.db: a call log of schema version 2, newer than this program's (1)"), std::string::npos)
      << o.err;
  EXPECT_EQ(sql(dir / "site.db", "SELECT count(*) FROM calls"), "3");
}

}  // namespace
