#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calllog/call_db.h"
#include "calllog/call_log_writer.h"
#include "calllog/call_query.h"
#include "console/write_failure.h"
#include "tests/support/files.h"
#include "tests/support/poll.h"

namespace ltr {
namespace {

using testing::TempDir;

CallRow call(const std::string& id, std::uint32_t group, std::int64_t startMs, std::int64_t seconds) {
  CallRow r;
  r.callId = id;
  r.site = "0001";
  r.siteTitle = "Riverside County Trunk";
  r.channel = 4;
  r.frequency = "851.0875";
  r.frequencyHz = 851087500;
  r.target = {true, group, "group", "4-003 " + std::to_string(group), "Sheriff Tac 2", 48};
  r.priority = 48;
  r.startMs = startMs;
  r.endMs = startMs + seconds * 1000;
  return r;
}

std::unique_ptr<CallDb> openDb(const std::filesystem::path& path, CallDb::Mode mode) {
  std::string why;
  auto db = CallDb::open(path.string(), mode, why);
  EXPECT_TRUE(db) << why;
  return db;
}

// Raw SQL beside the API, as another tool would see the file.
std::string scalar(const std::filesystem::path& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  std::string out = "(error)";
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(s, 0);
    out = t != nullptr ? reinterpret_cast<const char*>(t) : "(null)";
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

TEST(CallDb, NewFileGetsSchemaVersionAndWal) {
  TempDir dir("calldb");
  { ASSERT_TRUE(openDb(dir / "calls.db", CallDb::Mode::write)); }
  EXPECT_EQ(scalar(dir / "calls.db", "PRAGMA user_version"), std::to_string(kCallLogSchemaVersion));
  EXPECT_EQ(scalar(dir / "calls.db", "PRAGMA journal_mode"), "wal");
}

TEST(CallDb, RefusesWhatItCannotOwn) {
  TempDir dir("calldb");
  // A newer schema is refused both ways and left exactly as it was.
  {
    sqlite3* db = nullptr;
    sqlite3_open((dir / "newer.db").c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE calls(x); INSERT INTO calls VALUES (7); PRAGMA user_version=9", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  for (CallDb::Mode mode : {CallDb::Mode::write, CallDb::Mode::readOnly}) {
    std::string why;
    EXPECT_FALSE(CallDb::open((dir / "newer.db").string(), mode, why));
    EXPECT_NE(why.find("schema version 9, newer than this program's (1)"), std::string::npos) << why;
  }
  EXPECT_EQ(scalar(dir / "newer.db", "PRAGMA user_version"), "9");
  EXPECT_EQ(scalar(dir / "newer.db", "SELECT x FROM calls"), "7");

  // Not a database, a database of something else, nothing there to read.
  dir.write("text.db", "0001Sys.txt is not a database\n");
  {
    sqlite3* db = nullptr;
    sqlite3_open((dir / "other.db").c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE notes(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  const struct {
    const char* file;
    CallDb::Mode mode;
    const char* says;
  } cases[] = {
      {"text.db", CallDb::Mode::write, "file is not a database"},
      {"other.db", CallDb::Mode::write, "a database of something else"},
      {"missing.db", CallDb::Mode::readOnly, "No such file or directory"},
      {"other.db", CallDb::Mode::readOnly, "no call log in it"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(CallDb::open((dir / c.file).string(), c.mode, why)) << c.file;
    EXPECT_NE(why.find(c.says), std::string::npos) << c.file << ": " << why;
    EXPECT_EQ(why.rfind((dir / c.file).string(), 0), 0u) << why;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));  // a reader makes nothing
}

class CallQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = openDb(dir / "calls.db", CallDb::Mode::write);
    std::vector<CallRow> rows{call("r-1", 0x403, 1000000, 5), call("r-2", 0x50a, 2000000, 1), call("r-3", 0x403, 3000000, 12)};
    rows[1].target.title = "Schools 100%_Rescue";
    rows[1].target.text = "5-010 050A";
    rows[1].radio = {true, 522, "radio", "522", "Unit 7", 51};
    rows[1].followed = true;
    rows[1].recording = "rec/0001/a.opus";
    rows[2].site = "a535";
    rows[2].siteTitle = "Harbour Net";
    rows[2].target = {true, 522, "radio", "522", "Unit 7", 51};
    std::string why;
    ASSERT_TRUE(insertCalls(*db, rows, why)) << why;
    stored = rows;
  }

  std::vector<std::string> ids(const CallQuery& q) {
    auto db = openDb(dir / "calls.db", CallDb::Mode::readOnly);
    std::string why;
    std::vector<std::string> out;
    for (const CallRow& r : queryCalls(*db, q, why)) out.push_back(r.callId);
    EXPECT_EQ(why, "");
    return out;
  }

  TempDir dir{"callquery"};
  std::vector<CallRow> stored;
};

TEST_F(CallQueryTest, RowsComeBackAsWritten) {
  auto db = openDb(dir / "calls.db", CallDb::Mode::readOnly);
  std::string why;
  EXPECT_EQ(queryCalls(*db, CallQuery{}, why), stored);
  EXPECT_EQ(scalar(dir / "calls.db", "SELECT count(*) FROM calls WHERE radio_id IS NULL AND recording IS NULL"), "2");
}

TEST_F(CallQueryTest, Filters) {
  auto q = [](auto set) {
    CallQuery c;
    set(c);
    return c;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(ids(q([](CallQuery& c) { c.group = callMatch("0x403"); })), (V{"r-1"}));
  EXPECT_EQ(ids(q([](CallQuery& c) { c.group = callMatch("1027"); })), (V{"r-1"}));
  EXPECT_EQ(ids(q([](CallQuery& c) { c.group = callMatch("#050a"); })), (V{"r-2"}));
  EXPECT_EQ(ids(q([](CallQuery& c) { c.group = callMatch("5-010 050A"); })), (V{"r-2"}));
  EXPECT_EQ(ids(q([](CallQuery& c) { c.group = callMatch("sheriff"); })), (V{"r-1"}));
  // LIKE's wildcards in a title are only characters.
  EXPECT_EQ(ids(q([](CallQuery& c) { c.group = callMatch("100%_r"); })), (V{"r-2"}));
  EXPECT_EQ(ids(q([](CallQuery& c) { c.group = callMatch("100%r"); })), V{});
  EXPECT_EQ(ids(q([](CallQuery& c) { c.group = callMatch("' OR 1=1 --"); })), V{});
  // A radio talking or called.
  EXPECT_EQ(ids(q([](CallQuery& c) { c.radio = callMatch("522"); })), (V{"r-2", "r-3"}));
  EXPECT_EQ(ids(q([](CallQuery& c) { c.radio = callMatch("unit 7"); })), (V{"r-2", "r-3"}));
  EXPECT_EQ(ids(q([](CallQuery& c) { c.site = callMatch("harbour"); })), (V{"r-3"}));
  EXPECT_EQ(ids(q([](CallQuery& c) { c.site = callMatch("0001"); })), (V{"r-1", "r-2"}));
  EXPECT_EQ(ids(q([](CallQuery& c) { c.site = callMatch("0xa535"); })), (V{"r-3"}));
  EXPECT_EQ(ids(q([](CallQuery& c) { c.site = callMatch("A535"); })), (V{"r-3"}));
  EXPECT_EQ(ids(q([](CallQuery& c) {
              c.fromMs = 2000000;
              c.untilMs = 3000000;
            })),
            (V{"r-2"}));
  EXPECT_EQ(ids(q([](CallQuery& c) { c.minDurationMs = 5000; })), (V{"r-1", "r-3"}));
  EXPECT_EQ(ids(q([](CallQuery& c) {
              c.newestFirst = true;
              c.limit = 2;
            })),
            (V{"r-3", "r-2"}));
}

TEST(CallLogWriter, WritesWhatTheLoopHandsItAndSurvivesAWriterWhoCannot) {
  clearWriteFailures();
  TempDir dir("calllogwriter");
  {
    CallLogWriter w((dir / "calls.db").string());
    for (int i = 0; i < 500; ++i) w.add(call("w-" + std::to_string(i), 0x403, 1000 * i, 2));
    // Committed while the writer lives: another process sees them.
    EXPECT_TRUE(testing::pollUntil([&] { return scalar(dir / "calls.db", "SELECT count(*) FROM calls") == "500"; }, std::chrono::seconds(10)));
    w.close();
    EXPECT_EQ(w.written(), 500u);
    EXPECT_EQ(w.lost(), 0u);
  }
  EXPECT_EQ(writeFailureCount(), 0u);

  // A folder it may not write: said once, every call counted lost, no hang.
  if (::geteuid() != 0) {
    ::chmod(dir.path().c_str(), 0555);
    CallLogWriter w((dir / "sub.db").string());
    w.add(call("x", 1, 0, 1));
    w.close();
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(w.lost(), 1u);
    ASSERT_EQ(writeFailureCount(), 1u);
    EXPECT_NE(writeFailures()[0].find("sub.db: unable to open database file"), std::string::npos) << writeFailures()[0];
  }
  CallLogWriter w((dir / "no-such-folder" / "calls.db").string());
  w.add(call("x", 1, 0, 1));
  w.close();
  EXPECT_EQ(w.lost(), 1u);
  const std::vector<std::string> said = writeFailures();
  ASSERT_FALSE(said.empty());
  EXPECT_NE(said.back().find("no-such-folder/calls.db: unable to open database file"), std::string::npos) << said.back();
  EXPECT_NE(said.back().find("no calls logged"), std::string::npos);
  clearWriteFailures();
}

// A disk that holds the writer up (another connection keeps the database
// locked past the writer's patience): the calls wait, the failure is said
// once, and they are all written once it lets go.
TEST(CallLogWriter, CallsWaitOutADatabaseHeldByAnotherAndAreWrittenAfter) {
  clearWriteFailures();
  TempDir dir("calllogwriter-held");
  const std::filesystem::path path = dir / "calls.db";
  { openDb(path, CallDb::Mode::write); }
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  CallLogWriter w(path.string());
  for (int i = 0; i < 100; ++i) w.add(call("h-" + std::to_string(i), 0x403, 1000 * i, 2));
  EXPECT_TRUE(testing::pollUntil([] { return writeFailureCount() == 1; }, std::chrono::seconds(10)));
  EXPECT_EQ(w.written(), 0u);
  for (int i = 100; i < 150; ++i) w.add(call("h-" + std::to_string(i), 0x403, 1000 * i, 2));
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_TRUE(testing::pollUntil([&] { return w.written() == 150; }, std::chrono::seconds(10)));
  w.close();
  EXPECT_EQ(w.lost(), 0u);
  ASSERT_EQ(writeFailures().size(), 1u);
  EXPECT_NE(writeFailures()[0].find("calls.db: database is locked"), std::string::npos) << writeFailures()[0];
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM calls"), "150");
  clearWriteFailures();
}

}  // namespace
}  // namespace ltr
