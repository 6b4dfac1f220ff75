#include "calllog/call_text.h"

#include <ctime>

#include <nlohmann/json.hpp>

#include "console/plain_text.h"

namespace ltr {

namespace {

// Digits at `at`, exactly `n` of them.
bool digits(const std::string& s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 1970-01-01 to the date (proleptic Gregorian).
std::int64_t daysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

std::string csvField(const std::string& v) {
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string q = "\"";
  for (char c : v) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

std::string seconds(std::int64_t ms) {
  char t[32];
  std::snprintf(t, sizeof t, "%lld.%03lld", static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000));
  return t;
}

std::string party(const CallLogParty& p) {
  if (!p.present) return "";
  return p.title.empty() || p.title == "?" ? p.text : p.text + " " + p.title;
}

nlohmann::ordered_json partyJson(const CallLogParty& p) {
  return {{"id", p.id}, {"text", p.text}, {"kind", p.kind}, {"title", p.title}, {"priority", p.priority}};
}

// Cut to `width` columns (of bytes: titles are kept to printable text).
std::string cell(std::string v, std::size_t width) {
  if (v.size() > width) v.resize(width);
  return v;
}

}  // namespace

std::optional<std::int64_t> parseUtcTime(const std::string& s) {
  int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
  if (!digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d))
    return std::nullopt;
  std::size_t at = 10;
  if (at < s.size() && (s[at] == 'T' || s[at] == ' ')) {
    if (!digits(s, at + 1, 2, h) || at + 3 >= s.size() || s[at + 3] != ':' || !digits(s, at + 4, 2, mi))
      return std::nullopt;
    at += 6;
    if (at < s.size() && s[at] == ':') {
      if (!digits(s, at + 1, 2, sec)) return std::nullopt;
      at += 3;
      if (at < s.size() && s[at] == '.') {
        if (!digits(s, at + 1, 3, ms)) return std::nullopt;
        at += 4;
      }
    }
  }
  if (at < s.size() && s[at] == 'Z') ++at;
  if (at != s.size()) return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] + (mo == 2 && leapYear(y)) || h > 23 || mi > 59 ||
      sec > 59)
    return std::nullopt;
  return ((daysFromCivil(y, mo, d) * 24 + h) * 60 + mi) * 60000 + sec * 1000 + ms;
}

std::string utcText(std::int64_t milliseconds) {
  const std::time_t t = static_cast<std::time_t>(milliseconds / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(milliseconds % 1000));
  return text;
}

void CallPrinter::begin() {
  if (format_ == CallFormat::table)
    std::fprintf(out_, "%-19s %8s %-4s %4s %-9s %-32s %-24s %s\n", "START (UTC)", "SECONDS", "SITE", "CH", "MHZ",
                 "TARGET", "RADIO", "F RECORDING");
  else if (format_ == CallFormat::csv)
    std::fputs("call_id,start,end,duration_s,site,site_title,channel,frequency,kind,id,id_text,title,priority,"
               "radio,radio_text,radio_title,followed,recording\r\n",
               out_);
}

void CallPrinter::row(const CallRow& r) {
  if (format_ == CallFormat::table) {
    // Titles are user text: no control character reaches the terminal.
    const std::string start = utcText(r.startMs).substr(0, 19);
    std::fprintf(out_, "%-19s %8s %-4s %4d %-9s %-32s %-24s %c %s\n", (start.substr(0, 10) + " " + start.substr(11)).c_str(),
                 seconds(r.durationMs()).c_str(), escapeControls(r.site).c_str(), r.channel, r.frequency.c_str(),
                 cell(escapeControls(party(r.target)), 32).c_str(), cell(escapeControls(party(r.radio)), 24).c_str(),
                 r.followed ? '*' : ' ', escapeControls(r.recording).c_str());
    return;
  }
  if (format_ == CallFormat::csv) {
    const auto id = [](const CallLogParty& p) { return p.present ? std::to_string(p.id) : std::string(); };
    const std::string fields[] = {r.callId,
                                  utcText(r.startMs),
                                  utcText(r.endMs),
                                  seconds(r.durationMs()),
                                  r.site,
                                  r.siteTitle,
                                  std::to_string(r.channel),
                                  r.frequency,
                                  r.target.kind,
                                  id(r.target),
                                  r.target.text,
                                  r.target.title,
                                  std::to_string(r.priority),
                                  id(r.radio),
                                  r.radio.text,
                                  r.radio.title,
                                  r.followed ? "1" : "0",
                                  r.recording};
    std::string line;
    bool first = true;
    for (const std::string& f : fields) {
      if (!first) line += ',';
      first = false;
      line += csvField(f);
    }
    std::fprintf(out_, "%s\r\n", line.c_str());
    return;
  }
  nlohmann::ordered_json j{{"call_id", r.callId},
                           {"site", r.site},
                           {"site_title", r.siteTitle},
                           {"channel", r.channel}};
  if (!r.frequency.empty()) {
    j["frequency"] = r.frequency;
    j["frequency_hz"] = r.frequencyHz;
  }
  j["start_time"] = utcText(r.startMs);
  j["end_time"] = utcText(r.endMs);
  j["duration_s"] = static_cast<double>(r.durationMs()) / 1000.0;
  j["priority"] = r.priority;
  if (r.target.present) j["target"] = partyJson(r.target);
  if (r.radio.present) j["radio"] = partyJson(r.radio);
  j["followed"] = r.followed;
  if (!r.recording.empty()) j["recording"] = r.recording;
  const std::string line = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::fprintf(out_, "%s\n", line.c_str());
}

}  // namespace ltr
