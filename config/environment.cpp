#include "config/environment.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/file_read.h"
#include "console/console.h"
#include "console/plain_text.h"
#include "config/settings_reader.h"
#include "console/fatal.h"

namespace ltr {

namespace {

constexpr std::size_t kLineBuffer = 512;
// Far more than any list of settings.
constexpr std::size_t kEnvFileLimit = 1u << 20;

[[noreturn]] void exitAfterReturn(int code) {
  // Whether a keyboard exists, as the lines read so far say.
  configureConsole(readConsoleSettings());
  std::printf("hit return to exit\n");
  std::fflush(stdout);
  waitForReturn();
  std::exit(code);
}

[[noreturn]] void badLine(const char* line) {
  std::printf("bad line in TRACKENV file:\n%s\nsample line is:\nTRACKSCAN=AR8000\n", escapeControls(line).c_str());
  exitAfterReturn(33);
}

// KEY=value into the environment; KEY= removes the key. False when refused.
bool putEntry(const char* line) {
  const char* eq = std::strchr(line, '=');
  const std::string key(line, static_cast<std::size_t>(eq - line));
  const char* value = eq + 1;
  if (value[0] == '\0') return ::unsetenv(key.c_str()) == 0;
  return ::setenv(key.c_str(), value, 1) == 0;
}

// One read of at most 511 characters, handled as a line of its own.
void handleLine(char* line) {
  if (std::strchr(line, '=') == nullptr || line[0] == '=') return;
  if (char* nl = std::strrchr(line, '\n')) {
    // The text mode the file format comes from drops the CR of a CR LF too.
    if (nl > line && nl[-1] == '\r') --nl;
    *nl = '\0';
  }
  if (std::strchr(line, ' ') != nullptr || !putEntry(line)) badLine(line);
}

bool flagSet(const char* key) {
  const char* v = std::getenv(key);
  return v != nullptr && v[0] == '1';
}

// The leading decimal digits, saturating well above the 0..99 range.
int leadingNumber(const char* v) {
  long n = 0;
  for (; *v >= '0' && *v <= '9'; ++v) {
    n = n * 10 + (*v - '0');
    if (n > 1000000) n = 1000000;
  }
  return static_cast<int>(n);
}

void readPriority(const char* key, const char* message, int& priority) {
  const char* v = std::getenv(key);
  if (v == nullptr) return;
  if (!(v[0] >= '0' && v[0] <= '9')) fatalError(message);
  const int n = leadingNumber(v);
  priority = n > 99 ? 99 : n;
}

// Reads up to six comma-separated unsigned numbers as the %hu conversions
// would, but a number too large for 16 bits stays too large instead of
// wrapping into the colour range.
int parseColors(const char* v, unsigned long (&out)[6]) {
  int count = 0;
  const char* p = v;
  while (count < 6) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!(*p >= '0' && *p <= '9')) break;
    unsigned long n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      n = n * 10 + static_cast<unsigned long>(*p - '0');
      if (n > 65536) n = 65536;
    }
    out[count++] = (negative && n != 0) ? 65536 : n;
    if (count < 6) {
      if (*p != ',') break;
      ++p;
    }
  }
  return count;
}

void readColors(ScreenColors& colors) {
  const char* v = std::getenv("TRACKCOLORS");
  if (v == nullptr) return;
  unsigned long c[6] = {};
  if (parseColors(v, c) < 6) fatalError("TRACKCOLORS=... is 6 comma-separated numbers");
  for (unsigned long x : c)
    if (x > 31) fatalError("colors are from 0 to 31");
  colors.backgroundColor = static_cast<std::uint16_t>(c[0]);
  colors.quietColor = static_cast<std::uint16_t>(c[1]);
  colors.normalColor = static_cast<std::uint16_t>(c[2]);
  colors.activeColor = static_cast<std::uint16_t>(c[3]);
  colors.warnColor = static_cast<std::uint16_t>(c[4]);
  colors.errorColor = static_cast<std::uint16_t>(c[5]);
}

}  // namespace

void readEnvironmentFile() {
  const char* name = std::getenv("TRACKENV");
  if (name == nullptr || name[0] == '\0') return;
  // Read whole and bounded, so that no file (/dev/zero, a FIFO nobody
  // writes) can hold the start; a pipe given on purpose is read as it comes.
  const UserFileInput in(name, kEnvFileLimit, false);
  if (in.read().unreadable() || in.read().result == FileRead::Result::missing) {
    const std::string problem =
        in.read().unreadable() ? in.read().problem : std::string(name) + ": " + std::strerror(ENOENT);
    std::fprintf(stderr, "%s\n", escapeControls(problem).c_str());
    exitAfterReturn(1);
  }
  if (in.get() == nullptr) return;
  char line[kLineBuffer];
  while (std::fgets(line, sizeof line, in.get()) != nullptr) handleLine(line);
}

void readEnvironment(ProgramSettings& settings, ScreenColors& colors) {
  readEnvironmentFile();
  readProgramKeys(settings, colors);
}

void readProgramKeys(ProgramSettings& settings, ScreenColors& colors) {
  settings.emergencyHandling = !flagSet("NOEMERGENCY");
  settings.type2Lurk = flagSet("TYPE2LURK");
  settings.trackDigital = flagSet("TRACKDIGITAL");
  settings.filterLog = flagSet("FILTERLOG");
  settings.newRadioPriority = 51;
  settings.newGroupPriority = 0;
  readPriority("NEWRADIO", "NEWRADIO should be numeric!", settings.newRadioPriority);
  readPriority("NEWGROUP", "NEWGROUP should be numeric!", settings.newGroupPriority);
  colors = ScreenColors{};
  readColors(colors);
}

void setUpScreen(ProgramSettings& settings, const ScreenColors& colors) {
  openConsole();
  const int rows = setVideoRows(kScreenRows);
  if (rows <= 0) {
    restoreTerminal();
    std::printf("Failed to set video modes.\n");
    std::fflush(stdout);
    std::exit(1);
  }
  settings.screenRows = static_cast<std::uint16_t>(rows);
  setCursorShape(CursorShape::hidden);
  setWrap(false);
  settings.savedBackgroundColor = static_cast<std::uint16_t>(getBackgroundColor());
  setBackgroundColor(colors.backgroundColor);
  clearScreen();
}

void restoreScreen(const ProgramSettings& settings) {
  setCursorShape(CursorShape::underline);
  setWrap(true);
  setVideoRows(25);
  setBackgroundColor(settings.savedBackgroundColor);
}

}  // namespace ltr
