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
// a burst never sent. Without --start the time base is found by matching
// the log's frames against the truth. The first frames of transmissions
// (truth lines marked "first") are also reported on their own; frames marked
// "tail" (another transmitter heard before key-up) or "cut" (at the very end
// of the recording) count neither way. --cpu, the program's CPU seconds,
// gives the speed in audio seconds per CPU second. Each burst never sent is
// named on standard error. Exit 1 when a bound is not met, when nothing sent
// was decoded (unless --min-decoded says what is enough) or when the two
// cannot be aligned; 2 on bad input.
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

constexpr const char* kUsage =
    "usage: ltrscore TRUTH LOG [--start SECONDS] [--tolerance S] [--cpu SECONDS]\n"
    "                [--min-decoded FRACTION] [--min-first FRACTION] [--max-unsent N]\n"
    "                [--min-speed X]\n";

constexpr const char* kHelp =
    "Scores a burst log (quorvex.txt) against the ground truth that ltrgen wrote.\n"
    "\n"
    "  TRUTH                   the truth file of ltrgen --truth\n"
    "  LOG                     the burst monitor's log of the same signal\n"
    "  --start SECONDS         TRACKSTARTTIME of the run (the log's time in UTC);\n"
    "                          without it the time base is found by matching frames\n"
    "  --tolerance S           how far a decoded frame may be from its sending (3)\n"
    "  --cpu SECONDS           the monitor's CPU time, to report the speed\n"
    "  --min-decoded FRACTION  exit 1 below this share of the frames sent decoded\n"
    "  --min-first FRACTION    the same for the first frames of transmissions alone\n"
    "  --max-unsent N          exit 1 above this many frames decoded but never sent\n"
    "  --min-speed X           exit 1 below X seconds of signal per CPU second\n"
    "  -h, --help              this text\n"
    "\n"
    "Prints: sent N decoded N (FRACTION) never-sent N bad N [speed X].\n"
    "Exit 0 when every bound given holds and, without --min-decoded, something sent\n"
    "was decoded; 1 when not, or when the log and the truth cannot be aligned; 2 on\n"
    "bad arguments.\n"
    "\n"
    "Example:\n"
    "  ltrgen samples/audio/regular.scn --audio sig.wav --ebn0 12 --truth truth.txt\n"
    "  TRACKCOM1=audio:sig.wav TRACKPACE=fast TRACKCONSOLE=none quorvex\n"
    "  ltrscore truth.txt quorvex.txt --min-decoded 0.9 --max-unsent 0\n";

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "ltrscore: %s\n", why.c_str());
  std::exit(2);
}

[[noreturn]] void usage(const std::string& why) {
  std::fprintf(stderr, "ltrscore: %s\n%s", why.c_str(), kUsage);
  std::exit(2);
}

bool helpAsked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") return true;
  }
  return false;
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

// One good line of the log: its bits and the header time above it.
struct Logged {
  unsigned long long bits;
  double clock;
};

std::vector<Logged> goodLines(const char* path, std::size_t most) {
  std::vector<Logged> out;
  std::ifstream log(path);
  std::string line;
  double clock = 0;
  bool timed = false;
  while (out.size() < most && std::getline(log, line)) {
    if (line.size() > 300) continue;
    double t;
    if (headerTime(line, t)) {
      clock = t;
      timed = true;
      continue;
    }
    std::istringstream in(line);
    std::string first;
    unsigned long long bits;
    if (!timed || !(in >> first) || !hexWord(first, bits) || line.find("*bad") != std::string::npos) continue;
    out.push_back({bits, clock});
  }
  return out;
}

// The calendar time of the truth's zero, as the log's headers count it: each
// logged frame sent with the same bits votes for its header time minus its
// sending time, and the three-second window with most votes wins (a frame is
// logged under the second in which it was decoded, shortly after it was
// sent). False when too few of the log's frames agree to trust it.
bool alignStart(const std::map<unsigned long long, std::vector<Sent>>& sent, const char* logPath, double& start,
                std::size_t& agreeing) {
  constexpr std::size_t kMostLines = 4000, kMostVotesPerLine = 200;
  const std::vector<Logged> lines = goodLines(logPath, kMostLines);
  const auto sentLike = [&](const Logged& l) {
    const auto it = sent.find(l.bits);
    return it == sent.end() ? nullptr : &it->second;
  };
  std::map<long long, std::size_t> votes;
  for (const Logged& l : lines)
    if (const auto* times = sentLike(l))
      for (std::size_t n = 0; n < times->size() && n < kMostVotesPerLine; ++n)
        ++votes[std::llround(l.clock - (*times)[n].at)];
  const auto near = [&](long long o) {
    const auto f = votes.find(o);
    return f == votes.end() ? std::size_t{0} : f->second;
  };
  std::size_t best = 0;
  for (const auto& [offset, count] : votes) {
    const std::size_t window = near(offset - 1) + count + near(offset + 1);
    if (window > best) {
      best = window;
      start = static_cast<double>(offset);
    }
  }
  agreeing = 0;
  for (const Logged& l : lines)
    if (const auto* times = sentLike(l))
      for (const Sent& t : *times)
        if (std::fabs(l.clock - t.at - start) <= 1.5) {
          ++agreeing;
          break;
        }
  // A few chance matches of common frames (idle bursts) prove nothing.
  return agreeing >= 3 && agreeing * 4 >= lines.size();
}

// Without --start: the time base from the log itself, or the end.
void findStart(const std::map<unsigned long long, std::vector<Sent>>& sent, const char* logPath, double& start) {
  if (!std::ifstream(logPath)) fail(std::string(logPath) + ": " + std::strerror(errno));
  std::size_t agreeing = 0;
  if (!alignStart(sent, logPath, start, agreeing)) {
    std::fprintf(stderr,
                 "ltrscore: cannot align %s with the truth (%zu frames agree on a time base); "
                 "give --start (TRACKSTARTTIME of the run)\n",
                 logPath, agreeing);
    std::exit(1);
  }
  std::fprintf(stderr, "ltrscore: time base %.0f, found from %zu matching frames\n", start, agreeing);
}

}  // namespace

int main(int argc, char** argv) {
  if (helpAsked(argc, argv)) {
    std::printf("%s\n%s", kUsage, kHelp);
    return 0;
  }
  for (int i = 1; i < argc && i <= 2; ++i)
    if (argv[i][0] == '-') usage(std::string("unknown option ") + argv[i]);
  if (argc < 3) usage("a truth file and a log are needed");
  double start = 0, tolerance = 3, cpu = -1, minDecoded = -1, minFirst = -1, minSpeed = -1;
  bool startGiven = false;
  long maxUnsent = -1;
  for (int i = 3; i < argc; ++i) {
    const std::string k = argv[i];
    const char* v = i + 1 < argc ? argv[++i] : nullptr;
    if (k == "--start") {
      start = num(v, "--start");
      startGiven = true;
    }
    else if (k == "--tolerance") tolerance = num(v, "--tolerance");
    else if (k == "--cpu") cpu = num(v, "--cpu");
    else if (k == "--min-decoded") minDecoded = num(v, "--min-decoded");
    else if (k == "--min-first") minFirst = num(v, "--min-first");
    else if (k == "--max-unsent") maxUnsent = static_cast<long>(num(v, "--max-unsent"));
    else if (k == "--min-speed") minSpeed = num(v, "--min-speed");
    else usage("unknown option " + k);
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
    Sent s{at, mark == "first", mark == "tail" || mark == "cut"};
    sent[bits].push_back(s);
    if (s.tail) continue;
    ++total;
    if (s.first) ++firsts;
  }
  if (!startGiven) findStart(sent, argv[2], start);
  for (auto& [bits, times] : sent)
    for (Sent& t : times) t.at += start;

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
  // Without a bound of its own, a run that decoded nothing is no success.
  if (minDecoded < 0 && decoded == 0) {
    std::fprintf(stderr, "ltrscore: nothing sent was decoded\n");
    rc = 1;
  }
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
