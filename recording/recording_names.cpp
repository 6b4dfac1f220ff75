#include "recording/recording_names.h"

#include <cstdio>
#include <ctime>

namespace ltr {

namespace {

std::tm utcOf(std::int64_t ms, int& millis) {
  std::int64_t seconds = ms / 1000;
  millis = static_cast<int>(ms % 1000);
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

}  // namespace

std::string fileNameSafe(const std::string& text, std::size_t limit) {
  std::string out;
  bool lastUnderscore = false;
  for (unsigned char c : text) {
    if (out.size() >= limit) break;
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.';
    if (keep && !(c == '.' && out.empty())) {
      out += static_cast<char>(c);
      lastUnderscore = false;
    } else if (!lastUnderscore && !out.empty()) {
      out += '_';
      lastUnderscore = true;
    }
  }
  while (!out.empty() && (out.back() == '_' || out.back() == '.')) out.pop_back();
  return out;
}

std::string recordingDayFolder(const RecordedCall& call) {
  int millis = 0;
  const std::tm tm = utcOf(call.startMs, millis);
  char day[32];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  const std::string site = fileNameSafe(call.site, 16);
  return (site.empty() ? std::string("unknown") : site) + "/" + day;
}

std::string recordingStem(const RecordedCall& call) {
  int millis = 0;
  const std::tm tm = utcOf(call.startMs, millis);
  char head[64];
  std::snprintf(head, sizeof head, "%04d%02d%02dT%02d%02d%02d.%03dZ_%s_ch%02u", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis, fileNameSafe(call.site, 16).c_str(),
                call.channel);
  std::string stem = head;
  if (call.target.present) {
    char id[16];
    std::snprintf(id, sizeof id, "%04X", call.target.id);
    stem += std::string("_") + id;
    const std::string title = fileNameSafe(call.target.title, 40);
    if (!title.empty() && title != "_") stem += "_" + title;
  }
  return stem;
}

}  // namespace ltr
