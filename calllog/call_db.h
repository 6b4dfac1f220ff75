// The call log's SQLite database: its schema and version, opened for the
// one writer (made or brought up to date on first use) or read-only for
// queries. A database of a newer schema is refused, never changed.
#pragma once

#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace ltr {

// PRAGMA user_version of the schema this code writes and reads.
inline constexpr int kCallLogSchemaVersion = 1;

class CallDb {
 public:
  enum class Mode { write, readOnly };

  // Null with `why` ("calls.db: ...", the file named first) when the file
  // cannot be opened, is no database, or has a schema newer than ours.
  static std::unique_ptr<CallDb> open(const std::string& path, Mode mode, std::string& why);
  ~CallDb();
  CallDb(const CallDb&) = delete;
  CallDb& operator=(const CallDb&) = delete;

  sqlite3* handle() const { return db_; }
  const std::string& path() const { return path_; }
  // The newest error of the connection, "calls.db: reason".
  std::string error() const;
  // Runs statements without parameters; false with error() on failure.
  bool exec(const char* sql);

 private:
  CallDb(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  bool prepareSchema(Mode mode, std::string& why);

  sqlite3* db_;
  std::string path_;
};

// A prepared statement that finalizes itself.
class Statement {
 public:
  Statement(const CallDb& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace ltr
