#include "calllog/call_db.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace ltr {

namespace {

// Version 1. Times are UTC milliseconds since 1970; a party that is not
// there has its columns null.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS calls (
  call_id         TEXT PRIMARY KEY NOT NULL,
  site            TEXT NOT NULL,
  site_title      TEXT NOT NULL,
  channel         INTEGER NOT NULL,
  frequency       TEXT,
  frequency_hz    INTEGER,
  target_kind     TEXT,
  target_id       INTEGER,
  target_text     TEXT,
  target_title    TEXT,
  target_priority INTEGER,
  radio_id        INTEGER,
  radio_text      TEXT,
  radio_title     TEXT,
  radio_priority  INTEGER,
  priority        INTEGER NOT NULL,
  start_ms        INTEGER NOT NULL,
  end_ms          INTEGER NOT NULL,
  duration_ms     INTEGER NOT NULL,
  followed        INTEGER NOT NULL,
  recording       TEXT
);
CREATE INDEX IF NOT EXISTS calls_by_start ON calls (start_ms);
CREATE INDEX IF NOT EXISTS calls_by_target ON calls (target_id, start_ms);
CREATE INDEX IF NOT EXISTS calls_by_radio ON calls (radio_id, start_ms);
)sql";

int userVersion(sqlite3* db, int& version) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      version = sqlite3_column_int(s, 0);
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(s);
  return rc;
}

// The errno of making a file in the folder of `path`; 0 when it could.
int folderError(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

}  // namespace

std::unique_ptr<CallDb> CallDb::open(const std::string& path, Mode mode, std::string& why) {
  if (mode == Mode::readOnly) {
    // SQLite says only "unable to open database file"; the reason helps.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      why = path + ": " + std::strerror(errno);
      return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
      why = path + ": not a regular file";
      return nullptr;
    }
  }
  const int flags = mode == Mode::write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    why = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // SQLite's own errno is of its last try, often a read-only open after
    // the one that mattered; the folder tells why a new file cannot be.
    int e = db != nullptr ? sqlite3_system_errno(db) : 0;
    if (const int f = folderError(path); mode == Mode::write && f != 0) e = f;
    if (e != 0) why += std::string(" (") + std::strerror(e) + ")";
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<CallDb> out(new CallDb(db, path));
  // A reader waits a little for the writer's checkpoint; the writer for a reader.
  sqlite3_busy_timeout(db, 2000);
  sqlite3_extended_result_codes(db, 1);
  if (!out->prepareSchema(mode, why)) return nullptr;
  return out;
}

bool CallDb::prepareSchema(Mode mode, std::string& why) {
  int version = 0;
  if (userVersion(db_, version) != SQLITE_OK) {
    why = error();
    return false;
  }
  if (version > kCallLogSchemaVersion) {
    why = path_ + ": a call log of schema version " + std::to_string(version) + ", newer than this program's (" +
          std::to_string(kCallLogSchemaVersion) + "); left as it is";
    return false;
  }
  if (mode == Mode::readOnly) {
    if (version == 0) {
      why = path_ + ": no call log in it (no schema version)";
      return false;
    }
    return true;
  }
  // WAL: the writer never waits on readers, and a killed writer leaves the
  // last committed transaction; NORMAL syncs at checkpoints, which keeps
  // every commit across a crash of the program (not of the machine).
  if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL")) {
    why = error();
    return false;
  }
  if (version == kCallLogSchemaVersion) return true;
  if (version == 0) {
    // A file that holds tables of something else is not ours to add to.
    Statement other(*this, "SELECT count(*) FROM sqlite_schema WHERE type='table' AND name<>'calls'");
    if (!other || sqlite3_step(other.get()) != SQLITE_ROW) {
      why = error();
      return false;
    }
    if (sqlite3_column_int(other.get(), 0) != 0) {
      why = path_ + ": a database of something else (no call log schema version); left as it is";
      return false;
    }
  }
  const std::string make = std::string("BEGIN IMMEDIATE;") + kSchema + "PRAGMA user_version=" +
                           std::to_string(kCallLogSchemaVersion) + ";COMMIT;";
  if (!exec(make.c_str())) {
    why = error();
    exec("ROLLBACK");
    return false;
  }
  return true;
}

CallDb::~CallDb() { sqlite3_close_v2(db_); }

std::string CallDb::error() const { return path_ + ": " + sqlite3_errmsg(db_); }

bool CallDb::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

Statement::Statement(const CallDb& db, const char* sql) {
  if (sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

}  // namespace ltr
