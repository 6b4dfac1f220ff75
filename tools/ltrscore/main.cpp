// ltrscore: the generator's ground truth against the burst monitor's log.
//
//   ltrscore TRUTH LOG [--start SECONDS] [--tolerance S] [--cpu SECONDS]
//            [--min-decoded FRACTION] [--min-first FRACTION] [--max-unsent N]
//            [--min-speed X]
//
// A good log line (no *badcrc / *badpar, a Multi-Net frame accepted) counts
// as a sent burst decoded when a frame with the same bits was sent within
// the tolerance of the log's clock (the once-a-second header; --start is
// TRACKSTARTTIME of the run, the log's time in UTC); any other good line is
// a burst never sent. The first frames of transmissions (truth lines
// marked "first") are also reported on their own; frames marked "tail"
// (another transmitter heard before key-up) or "cut" (at the very end of
// the recording) count neither way. --cpu, the program's CPU seconds, gives the speed in
// audio seconds per CPU second. Each burst never sent is named on standard
// error. Exit 1 when a bound is not met, 2 on bad input.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Sent {
  double at;
  bool first = false;
  bool tail = false;
  bool matched = false;
};

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "ltrscore: %s\n", why.c_str());
  std::exit(2);
}

double num(const char* s, const char* flag) {
  if (!s) fail(std::string(flag) + " needs a value");
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s, &end);
  if (errno || *end || !std::isfinite(v)) fail(std::string(flag) + ": not a number");
  return v;
}

// "Tue Nov 14 22:13:21 2023" read as UTC.
bool headerTime(const std::string& line, double& seconds) {
  std::tm tm{};
  const char* end = strptime(line.c_str(), "%a %b %d %H:%M:%S %Y", &tm);
  if (!end) return false;
  seconds = static_cast<double>(timegm(&tm));
  return true;
}

bool hexWord(const std::string& s, unsigned long long& v) {
  if (s.empty() || s.size() > 16) return false;
  char* end = nullptr;
  v = std::strtoull(s.c_str(), &end, 16);
  return *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) fail("usage: ltrscore TRUTH LOG [options]");
  double start = 0, tolerance = 3, cpu = -1, minDecoded = -1, minFirst = -1, minSpeed = -1;
  long maxUnsent = -1;
  for (int i = 3; i < argc; ++i) {
    const std::string k = argv[i];
    const char* v = i + 1 < argc ? argv[++i] : nullptr;
    if (k == "--start") start = num(v, "--start");
    else if (k == "--tolerance") tolerance = num(v, "--tolerance");
    else if (k == "--cpu") cpu = num(v, "--cpu");
    else if (k == "--min-decoded") minDecoded = num(v, "--min-decoded");
    else if (k == "--min-first") minFirst = num(v, "--min-first");
    else if (k == "--max-unsent") maxUnsent = static_cast<long>(num(v, "--max-unsent"));
    else if (k == "--min-speed") minSpeed = num(v, "--min-speed");
    else fail("unknown option " + k);
  }

  std::ifstream truth(argv[1]);
  if (!truth) fail(std::string(argv[1]) + ": " + std::strerror(errno));
  std::map<unsigned long long, std::vector<Sent>> sent;
  double duration = 0;
  std::size_t total = 0, firsts = 0;
  std::string line;
  while (std::getline(truth, line)) {
    if (line.size() > 200) continue;
    if (line.rfind("# duration ", 0) == 0) duration = std::atof(line.c_str() + 11);
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    double at;
    std::string protocol, hex, mark;
    unsigned long long bits;
    if (!(in >> at >> protocol >> hex) || !hexWord(hex, bits)) continue;
    in >> mark;
    Sent s{start + at, mark == "first", mark == "tail" || mark == "cut"};
    sent[bits].push_back(s);
    if (s.tail) continue;
    ++total;
    if (s.first) ++firsts;
  }

  std::ifstream log(argv[2]);
  if (!log) fail(std::string(argv[2]) + ": " + std::strerror(errno));
  double clock = start;
  std::size_t decoded = 0, firstDecoded = 0, unsent = 0, bad = 0;
  while (std::getline(log, line)) {
    if (line.size() > 300) continue;
    double t;
    if (headerTime(line, t)) {
      clock = t;
      continue;
    }
    std::istringstream in(line);
    std::string first;
    unsigned long long bits;
    if (!(in >> first) || !hexWord(first, bits)) continue;
    const bool good = line.find("*bad") == std::string::npos;
    if (!good) {
      ++bad;
      continue;
    }
    auto it = sent.find(bits);
    Sent* match = nullptr;
    // The site's own frames first: a tail may repeat the bits of one.
    if (it != sent.end())
      for (bool tail : {false, true})
        for (Sent& s : it->second)
          if (!match && s.tail == tail && !s.matched && std::fabs(s.at - clock) <= tolerance) match = &s;
    if (!match) {
      ++unsent;
      std::fprintf(stderr, "ltrscore: never sent: %s (log time %.0f)\n", first.c_str(), clock - start);
      continue;
    }
    match->matched = true;
    if (match->tail) continue;
    ++decoded;
    if (match->first) ++firstDecoded;
  }

  const double fraction = total ? static_cast<double>(decoded) / static_cast<double>(total) : 0.0;
  const double firstFraction =
      firsts ? static_cast<double>(firstDecoded) / static_cast<double>(firsts) : 0.0;
  std::printf("sent %zu decoded %zu (%.4f) never-sent %zu bad %zu first %zu of %zu (%.4f)", total, decoded,
              fraction, unsent, bad, firstDecoded, firsts, firstFraction);
  if (cpu > 0) std::printf(" speed %.0f", duration / cpu);
  std::printf("\n");
  int rc = 0;
  if (minDecoded >= 0 && fraction < minDecoded) {
    std::fprintf(stderr, "ltrscore: decoded %.4f below %.4f\n", fraction, minDecoded);
    rc = 1;
  }
  if (minFirst >= 0 && firstFraction < minFirst) {
    std::fprintf(stderr, "ltrscore: first frames decoded %.4f below %.4f\n", firstFraction, minFirst);
    rc = 1;
  }
  if (maxUnsent >= 0 && static_cast<long>(unsent) > maxUnsent) {
    std::fprintf(stderr, "ltrscore: %zu never-sent bursts, at most %ld allowed\n", unsent, maxUnsent);
    rc = 1;
  }
  if (minSpeed > 0 && (cpu <= 0 || duration / cpu < minSpeed)) {
    std::fprintf(stderr, "ltrscore: speed below %.0f\n", minSpeed);
    rc = 1;
  }
  return rc;
}
