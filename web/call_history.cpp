#include "web/call_history.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "calllog/call_db.h"
#include "calllog/call_query.h"
#include "calllog/call_text.h"

namespace ltr {

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr std::size_t kDefaultRows = 200;
constexpr std::size_t kMostRows = 1000;

Json partyJson(const CallLogParty& p) {
  if (!p.present) return nullptr;
  return Json{{"id", p.id}, {"kind", p.kind}, {"text", p.text}, {"title", p.title}, {"priority", p.priority}};
}

// The recording's path inside the folder, or empty.
std::string inFolder(const std::string& recording, const std::string& folder) {
  if (recording.empty() || folder.empty()) return {};
  std::error_code e;
  const fs::path root = fs::weakly_canonical(folder, e);
  if (e) return {};
  fs::path file(recording);
  if (file.is_relative()) file = root / file;
  file = fs::weakly_canonical(file, e);
  if (e) return {};
  auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (r != root.end() || f == file.end()) return {};
  return file.lexically_relative(root).generic_string();
}

HistoryAnswer error(int status, const std::string& text) {
  return {status, Json{{"error", text}}.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

}  // namespace

HistoryAnswer callHistory(const std::string& callLogPath, const std::string& recordingsFolder,
                          const std::function<std::string(const char*)>& param) {
  if (callLogPath.empty()) return error(404, "no call log");
  CallQuery q;
  q.newestFirst = true;
  if (const std::string v = param("site"); !v.empty()) q.site = callMatch(v);
  if (const std::string v = param("group"); !v.empty()) q.group = callMatch(v);
  if (const std::string v = param("radio"); !v.empty()) q.radio = callMatch(v);
  for (auto [key, into] : {std::pair{"from", &q.fromMs}, std::pair{"to", &q.untilMs}}) {
    const std::string v = param(key);
    if (v.empty()) continue;
    *into = parseUtcTime(v);
    if (!*into) return error(400, std::string(key) + ": not a time");
  }
  std::size_t rows = kDefaultRows;
  if (const std::string v = param("limit"); !v.empty()) {
    if (v.size() > 6 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoul(v) == 0)
      return error(400, "limit: not a count");
    rows = std::min<std::size_t>(std::stoul(v), kMostRows);
  }
  q.limit = rows + 1;  // one more says there are more

  Json calls = Json::array();
  std::error_code e;
  if (fs::exists(callLogPath, e)) {
    std::string why;
    const std::unique_ptr<CallDb> db = CallDb::open(callLogPath, CallDb::Mode::readOnly, why);
    if (db == nullptr) return error(503, why);
    bool ok = queryCalls(*db, q, [&](const CallRow& r) {
      Json c{{"call_id", r.callId},
             {"site", r.site},
             {"site_title", r.siteTitle},
             {"channel", r.channel},
             {"frequency", r.frequency},
             {"start_time", utcText(r.startMs)},
             {"duration_s", static_cast<double>(r.durationMs()) / 1000.0},
             {"priority", r.priority},
             {"followed", r.followed},
             {"target", partyJson(r.target)},
             {"radio", partyJson(r.radio)}};
      if (const std::string rec = inFolder(r.recording, recordingsFolder); !rec.empty()) c["recording"] = rec;
      calls.push_back(std::move(c));
      return true;
    }, why);
    if (!ok) return error(503, why);
  }
  const bool more = calls.size() > rows;
  if (more) calls.erase(calls.end() - 1);
  return {200, Json{{"calls", calls}, {"more", more}}.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

}  // namespace ltr
