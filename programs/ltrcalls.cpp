// ltrcalls: the tracker's call log, queried. Filters in, rows out as a
// table, CSV or JSON lines; --play hands the calls' recordings to a player.
// The database is only ever read.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "calllog/call_db.h"
#include "calllog/call_query.h"
#include "calllog/call_text.h"
#include "config/environment.h"
#include "config/settings_reader.h"
#include "console/plain_text.h"

namespace {

using namespace ltr;

constexpr const char* kDefaultPlayer = "play";

void usage(std::FILE* out) {
  std::fputs(
      "Usage: ltrcalls [OPTION...]\n"
      "The calls talvesk logged, oldest first.\n"
      "\n"
      "  --db FILE            the call log (default TRACKCALLLOG, else calls.db here)\n"
      "  --site SITE          the site id as its files are named (0001, a535) or a\n"
      "                       part of its title\n"
      "  --group GROUP        a group or patch: its ID (1290, 0x50A, #050A), its ID as\n"
      "                       the screen shows it (\"5-010 050A\") or a part of its title\n"
      "  --radio RADIO        a radio talking or called, the same ways\n"
      "  --since TIME         calls that started at or after TIME (UTC: 2026-12-26,\n"
      "                       2026-12-26T10:30, \"2026-12-26 10:30:05\")\n"
      "  --until TIME         ... and before TIME\n"
      "  --day DATE           calls that started on that day (UTC)\n"
      "  --min-duration S     calls of at least S seconds (0 to 86400)\n"
      "  --last N             the newest N calls, newest first (1 to 100000000)\n"
      "  --format FORMAT      table (default), csv or jsonl\n"
      "  --play               play each call's recording, in turn\n"
      "  --player PROGRAM     the player and its options, split at spaces (default\n"
      "                       TRACKCALLPLAYER, else $PLAYER, else play)\n"
      "  -h, --help           this text\n"
      "\n"
      "Example: ltrcalls --group \"Sheriff\" --day 2026-12-26 --min-duration 5 --format csv\n"
      "Exit status: 0 done, 1 the call log could not be read or a player failed, 2 a bad option.\n",
      out);
}

[[noreturn]] void badOption(const std::string& why) {
  std::fprintf(stderr, "ltrcalls: %s (ltrcalls --help lists the options)\n", escapeControls(why).c_str());
  std::exit(2);
}

bool number(const std::string& text, double low, double high, double& out) {
  if (text.empty() || text.size() > 32) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(text.c_str(), &end);
  return errno == 0 && end != nullptr && *end == '\0' && out >= low && out <= high && text.find_first_of("xXnN") == std::string::npos;
}

std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The player runs on an argument vector of its own, never through a shell:
// a path or title is one argument whatever it holds. False when it could not
// run or did not end well.
bool play(const std::vector<std::string>& player, const std::string& file) {
  std::vector<char*> argv;
  for (const std::string& w : player) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(const_cast<char*>(file.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::fprintf(stderr, "ltrcalls: cannot start %s: %s\n", player[0].c_str(), std::strerror(errno));
    return false;
  }
  if (pid == 0) {
    ::execvp(argv[0], argv.data());
    std::fprintf(stderr, "ltrcalls: %s: %s\n", escapeControls(player[0]).c_str(), std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (!(WIFEXITED(status) && WEXITSTATUS(status) == 127))
    std::fprintf(stderr, "ltrcalls: %s ended with %s %d on %s\n", escapeControls(player[0]).c_str(),
                 WIFEXITED(status) ? "status" : "signal", WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status),
                 escapeControls(file).c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CallQuery query;
  CallFormat format = CallFormat::table;
  std::string dbPath, playerText;
  bool dbGiven = false, playerGiven = false, playing = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      usage(stdout);
      return 0;
    }
    if (a == "--play") {
      playing = true;
      continue;
    }
    static const char* const kTakesValue[] = {"--db", "--site", "--group", "--radio", "--since", "--until", "--day",
                                              "--min-duration", "--last", "--format", "--player"};
    bool known = false;
    for (const char* k : kTakesValue) known = known || a == k;
    if (!known) badOption(a + ": no such option");
    if (i + 1 >= args.size()) badOption(a + ": needs a value");
    const std::string& v = args[++i];
    if (a == "--db") {
      dbPath = v;
      dbGiven = true;
    } else if (a == "--site" || a == "--group" || a == "--radio") {
      if (v.empty()) badOption(a + ": needs a value");
      (a == "--site" ? query.site : a == "--group" ? query.group : query.radio) = callMatch(v);
    } else if (a == "--since" || a == "--until" || a == "--day") {
      const auto t = parseUtcTime(v);
      if (!t || (a == "--day" && v.size() != 10))
        badOption(a + " " + v + ": not a " + (a == "--day" ? "date (2026-12-26)" : "time (2026-12-26T10:30:05, UTC)"));
      if (a == "--day") {
        query.fromMs = *t;
        query.untilMs = *t + 86400000;
      } else {
        (a == "--since" ? query.fromMs : query.untilMs) = *t;
      }
    } else if (a == "--min-duration") {
      double s = 0;
      if (!number(v, 0, 86400, s)) badOption(a + " " + v + ": not a number of seconds from 0 to 86400");
      query.minDurationMs = static_cast<std::int64_t>(s * 1000 + 0.5);
    } else if (a == "--last") {
      double n = 0;
      if (!number(v, 1, 1e8, n) || n != static_cast<double>(static_cast<long long>(n)))
        badOption(a + " " + v + ": not a whole number from 1 to 100000000");
      query.limit = static_cast<std::size_t>(n);
      query.newestFirst = true;
    } else if (a == "--format") {
      if (v == "table") format = CallFormat::table;
      else if (v == "csv") format = CallFormat::csv;
      else if (v == "jsonl" || v == "json") format = CallFormat::jsonLines;
      else badOption(a + " " + v + ": expected table, csv or jsonl");
    } else if (a == "--player") {
      playerText = v;
      playerGiven = true;
    }
  }
  if (!dbGiven || !playerGiven) {
    // The tracker's own settings say where it keeps the log and what plays.
    readEnvironmentFile();
    const CallLogSettings settings = readCallLogSettings();
    if (!dbGiven) dbPath = settings.path.empty() ? kDefaultCallLog : settings.path;
    if (!playerGiven) playerText = settings.player;
  }
  if (!playerGiven && playerText.empty())
    if (const char* p = std::getenv("PLAYER"); p != nullptr) playerText = p;
  if (playerText.empty()) playerText = kDefaultPlayer;
  const std::vector<std::string> player = splitWords(playerText);
  if (playing && player.empty()) badOption("--player: names no program");

  std::string why;
  const auto db = CallDb::open(dbPath, CallDb::Mode::readOnly, why);
  if (!db) {
    std::fprintf(stderr, "ltrcalls: %s\n", escapeControls(why).c_str());
    if (std::error_code e; !std::filesystem::exists(dbPath, e) && !e)
      std::fprintf(stderr, "ltrcalls: talvesk writes calls.db in the folder of its site files; "
                           "--db or TRACKCALLLOG names another\n");
    return 1;
  }
  CallPrinter printer(stdout, format);
  if (!playing) printer.begin();
  // A recording's relative path is from the folder of the call log.
  const std::filesystem::path base = std::filesystem::path(dbPath).parent_path();
  std::vector<CallRow> rows;
  const bool ok = queryCalls(*db, query, [&](const CallRow& r) {
    if (playing) rows.push_back(r);
    else printer.row(r);
    return true;
  }, why);
  if (!ok) {
    std::fprintf(stderr, "ltrcalls: %s\n", escapeControls(why).c_str());
    return 1;
  }
  if (!playing) return std::fflush(stdout) == 0 ? 0 : 1;
  int status = 0;
  unsigned played = 0;
  for (const CallRow& r : rows) {
    if (r.recording.empty()) continue;
    std::filesystem::path file(r.recording);
    if (file.is_relative()) file = base / file;
    // Absolute: a name starting with '-' is no option of the player's.
    std::error_code e;
    file = std::filesystem::absolute(file, e);
    if (!std::filesystem::is_regular_file(file, e)) {
      std::fprintf(stderr, "ltrcalls: %s: recording of call %s not found\n", escapeControls(file.string()).c_str(),
                   escapeControls(r.callId).c_str());
      status = 1;
      continue;
    }
    CallPrinter(stderr, CallFormat::table).row(r);
    if (!play(player, file.string())) status = 1;
    ++played;
  }
  if (played == 0) {
    std::fprintf(stderr, "ltrcalls: %zu call%s found, none with a recording to play\n", rows.size(),
                 rows.size() == 1 ? "" : "s");
    return 1;
  }
  return status;
}
