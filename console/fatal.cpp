#include "console/fatal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/plain_text.h"
#include "console/stop_request.h"

namespace ltr {

namespace {

struct FatalState {
  ShutdownHook hook = nullptr;
  bool inFatal = false;
};

FatalState& fatalState() {
  static FatalState s;
  return s;
}

constexpr int kTtyPollMs = 200;

// Before the screen is set up: a line from the terminal, never from standard
// input. A termination signal ends the wait as a return would.
void waitOnTty() {
  if (!consoleWanted()) return;
  const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  for (;;) {
    short revents = 0;
    if (!waitInputOrStop(fd, kTtyPollMs, revents)) break;
    if (revents == 0) continue;
    char c = 0;
    if (::read(fd, &c, 1) != 1 || c == '\n' || c == '\r') break;
  }
  ::close(fd);
}

}  // namespace

void setShutdownHook(ShutdownHook hook) { fatalState().hook = hook; }

bool fatalErrorUnderWay() { return fatalState().inFatal; }

void waitForReturn() {
  Console* c = activeConsole();
  if (c == nullptr) {
    waitOnTty();
    return;
  }
  for (;;) {
    const int k = c->waitKey();
    if (k < 0 || k == '\n' || k == '\r') return;
  }
}

void fatalError(const char* message) {
  FatalState& s = fatalState();
  const char* text = message != nullptr ? message : "";
  Console* c = activeConsole();
  if (c != nullptr) {
    setTextPosition(10, 1);
    consolePrintf("\r\n%s!\r\nhit return...\r\n", text);
  }
  // Nobody sees the in-memory screen; say it where the user looks.
  if (c == nullptr || !c->isTerminal()) {
    std::printf("\r\n%s!\r\nhit return...\r\n", escapeControls(text).c_str());
    std::fflush(stdout);
  }
  waitForReturn();
  // A fatal error raised inside the shutdown hook must not run it again.
  if (!s.inFatal) {
    s.inFatal = true;
    if (s.hook != nullptr) s.hook();
  }
  const bool wasTerminal = c != nullptr && c->isTerminal();
  restoreTerminal();
  // The terminal's screen is gone after the restore; keep the reason in view.
  if (wasTerminal) std::fprintf(stderr, "%s!\n", text);
  std::exit(1);
}

}  // namespace ltr
