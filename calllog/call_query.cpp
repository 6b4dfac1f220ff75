#include "calllog/call_query.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdlib>

namespace ltr {

namespace {

constexpr const char* kColumns =
    "call_id, site, site_title, channel, frequency, frequency_hz, target_kind, target_id, target_text, "
    "target_title, target_priority, radio_id, radio_text, radio_title, radio_priority, priority, start_ms, "
    "end_ms, followed, recording";

std::string textAt(sqlite3_stmt* s, int column) {
  const unsigned char* t = sqlite3_column_text(s, column);
  return t != nullptr ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                      : std::string();
}

CallLogParty partyAt(sqlite3_stmt* s, int first, bool hasKind) {
  CallLogParty p;
  const int idColumn = hasKind ? first + 1 : first;
  if (sqlite3_column_type(s, idColumn) == SQLITE_NULL) return p;
  p.present = true;
  p.kind = hasKind ? textAt(s, first) : "radio";
  p.id = static_cast<std::uint32_t>(sqlite3_column_int64(s, idColumn));
  p.text = textAt(s, idColumn + 1);
  p.title = textAt(s, idColumn + 2);
  p.priority = sqlite3_column_int(s, idColumn + 3);
  return p;
}

CallRow rowAt(sqlite3_stmt* s) {
  CallRow r;
  r.callId = textAt(s, 0);
  r.site = textAt(s, 1);
  r.siteTitle = textAt(s, 2);
  r.channel = sqlite3_column_int(s, 3);
  r.frequency = textAt(s, 4);
  r.frequencyHz = sqlite3_column_int64(s, 5);
  r.target = partyAt(s, 6, true);
  r.radio = partyAt(s, 11, false);
  r.priority = sqlite3_column_int(s, 15);
  r.startMs = sqlite3_column_int64(s, 16);
  r.endMs = sqlite3_column_int64(s, 17);
  r.followed = sqlite3_column_int(s, 18) != 0;
  r.recording = textAt(s, 19);
  return r;
}

// LIKE's own characters in user text match only themselves.
std::string likePattern(const std::string& text) {
  std::string p = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') p += '\\';
    p += c;
  }
  return p + "%";
}

// The WHERE clause and its values, in order; every value is a parameter.
struct Where {
  std::string sql;
  std::vector<std::string> texts;  // bound as text
  std::vector<std::int64_t> numbers;
  std::vector<bool> isText;  // per parameter, in order

  void add(const std::string& clause) { sql += (sql.empty() ? " WHERE " : " AND ") + clause; }
  void number(std::int64_t v) {
    numbers.push_back(v);
    isText.push_back(false);
  }
  void text(std::string v) {
    texts.push_back(std::move(v));
    isText.push_back(true);
  }
};

// "1", "0001", "A535": the site id as the files name it.
std::optional<std::string> siteId(const std::string& given) {
  if (given.empty() || given.size() > 4) return std::nullopt;
  std::string id(4 - given.size(), '0');
  for (char c : given) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return id;
}

void whereSite(Where& w, const CallMatch& m) {
  if (m.empty()) return;
  if (const auto id = siteId(m.given)) {
    w.add("site = ?");
    w.text(*id);
    return;
  }
  if (m.id) {
    // The site id is hex text ("a535"): a number names it as the files do.
    char text[16];
    std::snprintf(text, sizeof text, "%04x", *m.id & 0xffffu);
    w.add("site = ?");
    w.text(text);
    return;
  }
  w.add("(site = ? COLLATE NOCASE OR site_title LIKE ? ESCAPE '\\')");
  w.text(m.text);
  w.text(likePattern(m.text));
}

void whereGroup(Where& w, const CallMatch& m) {
  if (m.empty()) return;
  if (m.id) {
    w.add("target_id = ? AND target_kind IN ('group', 'patch')");
    w.number(*m.id);
    return;
  }
  w.add("target_kind IN ('group', 'patch') AND (target_text = ? OR target_title LIKE ? ESCAPE '\\')");
  w.text(m.text);
  w.text(likePattern(m.text));
}

void whereRadio(Where& w, const CallMatch& m) {
  if (m.empty()) return;
  if (m.id) {
    w.add("(radio_id = ? OR (target_id = ? AND target_kind = 'radio'))");
    w.number(*m.id);
    w.number(*m.id);
    return;
  }
  w.add("(radio_text = ? OR radio_title LIKE ? ESCAPE '\\' OR (target_kind = 'radio' AND "
        "(target_text = ? OR target_title LIKE ? ESCAPE '\\')))");
  for (int i = 0; i < 2; ++i) {
    w.text(m.text);
    w.text(likePattern(m.text));
  }
}

bool bindAll(sqlite3_stmt* s, const Where& w) {
  std::size_t t = 0, n = 0;
  for (std::size_t i = 0; i < w.isText.size(); ++i) {
    const int at = static_cast<int>(i + 1);
    const int rc = w.isText[i] ? sqlite3_bind_text(s, at, w.texts[t].data(), static_cast<int>(w.texts[t].size()),
                                                   SQLITE_TRANSIENT)
                               : sqlite3_bind_int64(s, at, w.numbers[n]);
    if (w.isText[i]) ++t;
    else ++n;
    if (rc != SQLITE_OK) return false;
  }
  return true;
}

void bindParty(sqlite3_stmt* s, int first, const CallLogParty& p, bool hasKind) {
  if (!p.present) {
    for (int i = 0; i < (hasKind ? 5 : 4); ++i) sqlite3_bind_null(s, first + i);
    return;
  }
  int at = first;
  if (hasKind) sqlite3_bind_text(s, at++, p.kind.data(), static_cast<int>(p.kind.size()), SQLITE_STATIC);
  sqlite3_bind_int64(s, at++, p.id);
  sqlite3_bind_text(s, at++, p.text.data(), static_cast<int>(p.text.size()), SQLITE_STATIC);
  sqlite3_bind_text(s, at++, p.title.data(), static_cast<int>(p.title.size()), SQLITE_STATIC);
  sqlite3_bind_int(s, at, p.priority);
}

void bindText(sqlite3_stmt* s, int at, const std::string& v, bool emptyIsNull) {
  if (emptyIsNull && v.empty()) sqlite3_bind_null(s, at);
  else sqlite3_bind_text(s, at, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}

}  // namespace

CallMatch callMatch(const std::string& value) {
  CallMatch m;
  m.given = value;
  const char* digits = value.c_str();
  int base = 10;
  if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
    digits += 2;
    base = 16;
  } else if (value.size() > 1 && value[0] == '#') {
    digits += 1;
    base = 16;
  }
  bool allDigits = *digits != '\0';
  for (const char* c = digits; *c != '\0'; ++c)
    if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(*c)) : std::isdigit(static_cast<unsigned char>(*c))))
      allDigits = false;
  if (allDigits && std::char_traits<char>::length(digits) <= 8) {
    const unsigned long long v = std::strtoull(digits, nullptr, base);
    if (v <= 0xffffffffULL) {
      m.id = static_cast<std::uint32_t>(v);
      return m;
    }
  }
  m.text = value;
  return m;
}

bool queryCalls(const CallDb& db, const CallQuery& q, const std::function<bool(const CallRow&)>& take, std::string& why) {
  Where w;
  whereSite(w, q.site);
  whereGroup(w, q.group);
  whereRadio(w, q.radio);
  if (q.fromMs) {
    w.add("start_ms >= ?");
    w.number(*q.fromMs);
  }
  if (q.untilMs) {
    w.add("start_ms < ?");
    w.number(*q.untilMs);
  }
  if (q.minDurationMs > 0) {
    w.add("duration_ms >= ?");
    w.number(q.minDurationMs);
  }
  std::string sql = std::string("SELECT ") + kColumns + " FROM calls" + w.sql + " ORDER BY start_ms" +
                    (q.newestFirst ? " DESC" : "") + ", call_id";
  if (q.limit > 0) {
    sql += " LIMIT ?";
    w.number(static_cast<std::int64_t>(q.limit));
  }
  Statement s(db, sql.c_str());
  if (!s || !bindAll(s.get(), w)) {
    why = db.error();
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
    if (!take(rowAt(s.get()))) return true;
  if (rc != SQLITE_DONE) {
    why = db.error();
    return false;
  }
  return true;
}

std::vector<CallRow> queryCalls(const CallDb& db, const CallQuery& query, std::string& why) {
  std::vector<CallRow> rows;
  if (!queryCalls(db, query, [&](const CallRow& r) { rows.push_back(r); return true; }, why)) rows.clear();
  return rows;
}

bool insertCalls(CallDb& db, const std::vector<CallRow>& rows, std::string& why) {
  if (rows.empty()) return true;
  if (!db.exec("BEGIN IMMEDIATE")) {
    why = db.error();
    return false;
  }
  Statement s(db,
              "INSERT OR REPLACE INTO calls (call_id, site, site_title, channel, frequency, frequency_hz, "
              "target_kind, target_id, target_text, target_title, target_priority, radio_id, radio_text, "
              "radio_title, radio_priority, priority, start_ms, end_ms, duration_ms, followed, recording) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  bool ok = static_cast<bool>(s);
  for (std::size_t i = 0; ok && i < rows.size(); ++i) {
    const CallRow& r = rows[i];
    sqlite3_stmt* st = s.get();
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    bindText(st, 1, r.callId, false);
    bindText(st, 2, r.site, false);
    bindText(st, 3, r.siteTitle, false);
    sqlite3_bind_int(st, 4, r.channel);
    bindText(st, 5, r.frequency, true);
    if (r.frequencyHz > 0) sqlite3_bind_int64(st, 6, r.frequencyHz);
    bindParty(st, 7, r.target, true);
    bindParty(st, 12, r.radio, false);
    sqlite3_bind_int(st, 16, r.priority);
    sqlite3_bind_int64(st, 17, r.startMs);
    sqlite3_bind_int64(st, 18, r.endMs);
    sqlite3_bind_int64(st, 19, r.durationMs());
    sqlite3_bind_int(st, 20, r.followed ? 1 : 0);
    bindText(st, 21, r.recording, true);
    ok = sqlite3_step(st) == SQLITE_DONE;
  }
  if (ok) ok = db.exec("COMMIT");
  if (!ok) {
    why = db.error();
    db.exec("ROLLBACK");
  }
  return ok;
}

}  // namespace ltr
