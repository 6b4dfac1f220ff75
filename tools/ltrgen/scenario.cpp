#include "tools/ltrgen/scenario.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ltr {

namespace {

constexpr std::size_t kMaxLine = 1000;
constexpr long kMaxField = 0xFFFFFF;

bool parseNumber(const std::string& s, long& v) {
  if (s.empty() || s.size() > 20) return false;
  errno = 0;
  char* end = nullptr;
  v = std::strtol(s.c_str(), &end, 0);
  return errno == 0 && *end == '\0' && v >= 0 && v <= kMaxField;
}

bool parseSeconds(const std::string& s, double& v) {
  if (s.empty() || s.size() > 30) return false;
  errno = 0;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return errno == 0 && *end == '\0' && v >= 0 && v < 1e7;
}

const char* const kEvents[] = {"burst",    "call",     "idle",  "cwid",   "ltrnet",
                               "siteinfo", "register", "unkey", "traffic"};

bool knownEvent(const std::string& k) {
  for (const char* e : kEvents)
    if (k == e) return true;
  return false;
}

// key=value pairs; a value A-B is a range.
bool parseFields(std::istringstream& in, ScenarioEvent* ev, std::map<std::string, long>& out,
                 std::string& why) {
  std::string tok;
  while (in >> tok) {
    const auto eq = tok.find('=');
    if (eq == std::string::npos || eq == 0) {
      why = "expected key=value, found \"" + tok + "\"";
      return false;
    }
    const std::string key = tok.substr(0, eq);
    const std::string val = tok.substr(eq + 1);
    long v;
    double d;
    if (key == "for" || key == "until") {
      if (!parseSeconds(val, d)) {
        why = "bad seconds in \"" + tok + "\"";
        return false;
      }
      out[key] = static_cast<long>(d * 1000.0);  // kept in milliseconds
      continue;
    }
    const auto dash = val.find('-');
    if (ev && dash != std::string::npos && dash > 0) {
      long a, b;
      if (!parseNumber(val.substr(0, dash), a) || !parseNumber(val.substr(dash + 1), b) || b < a) {
        why = "bad range in \"" + tok + "\"";
        return false;
      }
      ev->ranges[key] = {a, b};
      continue;
    }
    if (!parseNumber(val, v)) {
      why = "bad number in \"" + tok + "\"";
      return false;
    }
    out[key] = v;
  }
  return true;
}

}  // namespace

const char* protocolName(Protocol p) {
  return p == Protocol::regular ? "regular" : p == Protocol::multiNet ? "multinet" : "passport";
}

bool parseScenario(const std::string& text, const std::string& name, Scenario& out,
                   std::string& error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    error = name + ":" + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    if (line.size() > kMaxLine) return fail("line too long");
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::string first;
    if (!(in >> first)) continue;
    std::string why;
    if (first == "protocol") {
      std::string p;
      in >> p;
      if (p == "regular") out.protocol = Protocol::regular;
      else if (p == "multinet") out.protocol = Protocol::multiNet;
      else if (p == "passport") out.protocol = Protocol::passport;
      else return fail("protocol must be regular, multinet or passport");
    } else if (first == "duration") {
      std::string s;
      in >> s;
      if (!parseSeconds(s, out.duration) || out.duration <= 0) return fail("bad duration");
    } else if (first == "seed") {
      std::string s;
      long v;
      in >> s;
      if (!parseNumber(s, v)) return fail("bad seed");
      out.seed = static_cast<std::uint64_t>(v);
    } else if (first == "overlap") {
      std::string mode;
      in >> mode;
      if (mode == "queue") out.interleave = false;
      else if (mode == "interleave") out.interleave = true;
      else return fail("overlap must be queue or interleave");
    } else if (first == "site") {
      if (!parseFields(in, nullptr, out.site, why)) return fail(why);
    } else {
      ScenarioEvent ev;
      ev.line = number;
      if (!parseSeconds(first, ev.at)) return fail("expected a time or a statement, found \"" + first + "\"");
      if (!(in >> ev.kind) || !knownEvent(ev.kind)) return fail("unknown event \"" + ev.kind + "\"");
      if (!parseFields(in, &ev, ev.fields, why)) return fail(why);
      out.events.push_back(std::move(ev));
    }
  }
  return true;
}

bool loadScenario(const std::string& path, Scenario& out, std::string& error) {
  std::ifstream f(path);
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream all;
  all << f.rdbuf();
  return parseScenario(all.str(), path, out, error);
}

}  // namespace ltr
