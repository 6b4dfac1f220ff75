#include "console/console.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/curses_console.h"
#include "console/memory_console.h"
#include "console/write_failure.h"

namespace ltr {

namespace {

struct ConsoleState {
  std::unique_ptr<Console> console;
  KeyWaitHook waitHook = nullptr;
  ConsoleSettings settings;
  std::atomic<bool> restored{false};
  bool exitHandlerSet = false;
};

ConsoleState& state() {
  static ConsoleState s;
  return s;
}

void restoreAtExit() { restoreTerminal(); }

}  // namespace

void configureConsole(const ConsoleSettings& settings) { state().settings = settings; }
const ConsoleSettings& consoleSettings() { return state().settings; }

bool consoleWanted() { return state().settings.terminalWanted; }

void installConsole(std::unique_ptr<Console> console) {
  ConsoleState& s = state();
  if (s.console) s.console->close();
  s.console = std::move(console);
  s.restored = false;
  if (s.console && !s.exitHandlerSet) {
    // Every way out gives the terminal back, also before the shutdown handler exists.
    std::atexit(restoreAtExit);
    s.exitHandlerSet = true;
  }
}

Console* activeConsole() { return state().console.get(); }

Console& openConsole() {
  if (Console* c = activeConsole()) return *c;
  std::unique_ptr<Console> chosen;
  if (consoleWanted()) chosen = CursesConsole::open();
  if (!chosen) chosen = std::make_unique<MemoryConsole>();
  installConsole(std::move(chosen));
  return *activeConsole();
}

std::string screenText(const Console& console) {
  std::string out;
  out.reserve(kScreenRows * (kScreenColumns + 1));
  for (int r = 1; r <= kScreenRows; ++r) {
    std::string line;
    for (int c = 1; c <= kScreenColumns; ++c) {
      const char ch = console.charAt(r, c);
      line += (static_cast<unsigned char>(ch) < 32) ? ' ' : ch;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  return out;
}

void writeScreenDump(const Console& console, std::FILE* out) {
  const std::string text = screenText(console);
  std::fwrite(text.data(), 1, text.size(), out);
}

void restoreTerminal() {
  ConsoleState& s = state();
  if (!s.console || s.restored.exchange(true)) return;
  const std::string& dump = s.settings.screenDumpPath;
  if (!dump.empty()) {
    if (std::FILE* f = std::fopen(dump.c_str(), "w")) {
      writeScreenDump(*s.console, f);
      const bool written = std::fflush(f) == 0 && !std::ferror(f);
      const int err = errno;
      if (std::fclose(f) != 0 && written) noteWriteFailure(dump, errno);
      if (!written) noteWriteFailure(dump, err);
    } else {
      noteWriteFailure(dump, errno);
    }
  }
  s.console->close();
}

void setKeyWaitHook(KeyWaitHook hook) { state().waitHook = hook; }
KeyWaitHook keyWaitHook() { return state().waitHook; }

int setVideoRows(int rows) {
  Console* c = activeConsole();
  return c ? c->setVideoRows(rows) : 0;
}

void restoreVideoMode() {
  if (Console* c = activeConsole()) c->restoreVideoMode();
}

void setCursorShape(CursorShape shape) {
  if (Console* c = activeConsole()) c->setCursorShape(shape);
}

void setWrap(bool on) {
  if (Console* c = activeConsole()) c->setWrap(on);
}

int getBackgroundColor() {
  Console* c = activeConsole();
  return c ? c->getBackgroundColor() : 0;
}

void setBackgroundColor(int color) {
  if (Console* c = activeConsole()) c->setBackgroundColor(color);
}

void clearScreen() {
  if (Console* c = activeConsole()) c->clearScreen();
}

void setTextPosition(int row, int col) {
  if (Console* c = activeConsole()) c->setTextPosition(row, col);
}

TextPosition getTextPosition() {
  Console* c = activeConsole();
  return c ? c->getTextPosition() : TextPosition{};
}

void setTextColor(int color) {
  if (Console* c = activeConsole()) c->setTextColor(color);
}

void outChars(const char* s, std::size_t n) {
  if (s == nullptr) return;
  if (Console* c = activeConsole()) {
    c->outChars(s, n);
    return;
  }
  std::fwrite(s, 1, n, stdout);
  std::fflush(stdout);
}

void outText(const char* s) {
  if (s != nullptr) outChars(s, std::strlen(s));
}

TextWindow getTextWindow() {
  Console* c = activeConsole();
  return c ? c->getTextWindow() : TextWindow{};
}

void setTextWindow(const TextWindow& w) {
  if (Console* c = activeConsole()) c->setTextWindow(w);
}

void setTextWindow(int top, int left, int bottom, int right) {
  setTextWindow(TextWindow{top, left, bottom, right});
}

int consolePrintf(const char* fmt, ...) {
  char small[256];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n < 0) return n;
  if (static_cast<std::size_t>(n) < sizeof small) {
    outChars(small, static_cast<std::size_t>(n));
    return n;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  outChars(big.data(), static_cast<std::size_t>(n));
  return n;
}

void putChar(char c) { outChars(&c, 1); }

bool keyAvailable() {
  Console* c = activeConsole();
  return c != nullptr && c->keyAvailable();
}

int readKey() {
  Console* c = activeConsole();
  return c ? c->readKey() : -1;
}

void alertTone(int hz) {
  if (Console* c = activeConsole()) c->alertTone(hz);
}

}  // namespace ltr
