// The terminal console on a pseudo-terminal: it draws, reports PC key codes,
// and gives the terminal back in canonical, echoing mode, also after a fatal error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/curses_console.h"
#include "console/fatal.h"
#include "tests/support/child.h"
#include "console/stop_request.h"

namespace ltr {
namespace {

struct Pty {
  int master = -1, slave = -1;
  Pty() {
    winsize ws{};
    ws.ws_row = 43;
    ws.ws_col = 80;
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) master = slave = -1;
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
};

// In the child: make the pty the controlling terminal, as a user's shell would.
void becomeTerminalChild(const Pty& pty) {
  ::close(pty.master);
  ::setsid();
  ::ioctl(pty.slave, TIOCSCTTY, 0);
  ::setenv("TERM", "xterm", 1);
}

// In the child: writes all of it, or ends the child with 30, which the
// parent's check of the exit code reports.
void childWrite(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) ::_exit(30);
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Reads the terminal's output until `want` shows up or time runs out.
bool readUntil(int fd, std::string& seen, const std::string& want, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (seen.find(want) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
      char buf[4096];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return false;
      seen.append(buf, static_cast<std::size_t>(n));
    }
  }
  return true;
}

void drainFor(int fd, std::string& seen, int ms) { readUntil(fd, seen, std::string(1, '\x01') + "never", ms); }

int waitChild(pid_t pid) { return ltr::testing::waitChild(pid); }

// Waits for the child while keeping its terminal output flowing; a child
// still running after `seconds` is killed and reported as -1.
int waitChildFor(pid_t pid, int master, int seconds) {
  std::string seen;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
    drainFor(master, seen, 20);
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool terminalIsCooked(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return false;
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

TEST(CursesConsole, DrawsAndReportsPcKeyCodes) {
  Pty pty;
  if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminal here";
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    becomeTerminalChild(pty);
    ::close(report[0]);
    auto c = CursesConsole::open();
    if (!c) ::_exit(10);
    const int rows = c->setVideoRows(43);
    c->setCursorShape(CursorShape::hidden);
    c->setTextColor(14);
    c->setTextPosition(5, 10);
    c->outChars("HELLO", 5);
    c->flush();
    std::vector<int> keys{rows};
    for (;;) {
      const int k = c->waitKey();
      if (k < 0 || k == 'q') break;
      keys.push_back(k);
    }
    c->close();
    c->close();  // a second restore does nothing
    childWrite(report[1], keys.data(), keys.size() * sizeof(int));
    ::_exit(0);
  }
  ::close(report[1]);
  std::string seen;
  ASSERT_TRUE(readUntil(pty.master, seen, "HELLO"));
  const std::string typed = "\x1bOA" "\x1b[3~" "x\r\x7f" "\x1bOP";
  ASSERT_EQ(::write(pty.master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  drainFor(pty.master, seen, 200);
  ASSERT_EQ(::write(pty.master, "q", 1), 1);
  drainFor(pty.master, seen, 300);
  EXPECT_EQ(waitChild(pid), 0);
  std::vector<int> keys(32);
  const ssize_t n = ::read(report[0], keys.data(), keys.size() * sizeof(int));
  ::close(report[0]);
  ASSERT_GT(n, 0);
  keys.resize(static_cast<std::size_t>(n) / sizeof(int));
  const std::vector<int> want = {43, 0, 72, 0, 83, 'x', '\r', 8, 0, 59};
  EXPECT_EQ(keys, want);
  EXPECT_TRUE(terminalIsCooked(pty.slave));
}

TEST(CursesConsole, FatalErrorWaitsForReturnAndGivesTheTerminalBack) {
  Pty pty;
  if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminal here";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    becomeTerminalChild(pty);
    ::dup2(pty.slave, 2);
    configureConsole({});
    Console& c = openConsole();
    if (!c.isTerminal()) ::_exit(10);
    c.setWrap(false);
    fatalError("Could not create slicer object");
  }
  std::string seen;
  ASSERT_TRUE(readUntil(pty.master, seen, "hit return..."));
  EXPECT_NE(seen.find("Could not create slicer object!"), std::string::npos);
  drainFor(pty.master, seen, 100);
  ASSERT_EQ(::write(pty.master, "\r", 1), 1);
  // After the restore the reason is repeated where the shell's scrollback keeps it.
  EXPECT_TRUE(readUntil(pty.master, seen, "object!\r\n", 3000));
  EXPECT_EQ(waitChild(pid), 1);
  EXPECT_TRUE(terminalIsCooked(pty.slave));
}

extern "C" void noteSignal(int s) { noteStopRequest(s); }

TEST(CursesConsole, SignalDuringTheWaitEndsItAndGivesTheTerminalBack) {
  Pty pty;
  if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminal here";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    becomeTerminalChild(pty);
    configureConsole({});
    if (!openConsole().isTerminal()) ::_exit(10);
    // As start-up wires it: the handler only notes the signal, reads are not restarted.
    prepareStopRequest();
    struct sigaction sa = {};
    sa.sa_handler = noteSignal;
    ::sigaction(SIGTERM, &sa, nullptr);
    fatalError("slicer gone");
  }
  std::string seen;
  ASSERT_TRUE(readUntil(pty.master, seen, "hit return..."));
  ::kill(pid, SIGTERM);
  drainFor(pty.master, seen, 500);
  EXPECT_EQ(waitChild(pid), 1);
  EXPECT_TRUE(terminalIsCooked(pty.slave));
}

// Busy for about `us` microseconds: a sleep would not land this finely.
void spinFor(int us) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
  while (std::chrono::steady_clock::now() < end) {
  }
}

// A termination signal that lands anywhere around the key wait, before its
// poll, inside it or between two polls, ends the wait; on the full screen
// and over a plain report alike.
TEST(CursesConsole, SignalAnywhereAroundTheKeyWaitEndsIt) {
  Pty pty;
  if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminal here";
  constexpr int kRounds = 200;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    becomeTerminalChild(pty);
    auto c = CursesConsole::open();
    if (!c) ::_exit(10);
    prepareStopRequest();
    struct sigaction sa = {};
    sa.sa_handler = noteSignal;
    ::sigaction(SIGTERM, &sa, nullptr);
    const pthread_t waiter = pthread_self();
    for (int i = 0; i < kRounds; ++i) {
      clearStopRequest();
      if (i % 2 == 0) {
        c->outChars(i % 4 == 0 ? "a" : "b", 1);  // back to the full screen
        c->flush();
      } else {
        c->restoreVideoMode();  // the plain report's wait
      }
      std::atomic<bool> go{false};
      std::thread sender([&] {
        while (!go) std::this_thread::yield();
        spinFor((i * 53) % 300);
        pthread_kill(waiter, SIGTERM);
      });
      go = true;
      // Both sides wait a different while each round, so the signal lands
      // before the wait has begun as often as inside it.
      spinFor((i * 31) % 300);
      const int k = c->waitKey();
      sender.join();
      if (k != -1) ::_exit(20);
    }
    c->close();
    ::_exit(0);
  }
  // A missed signal leaves the child in its wait for good.
  EXPECT_EQ(waitChildFor(pid, pty.master, 15), 0) << "-1: a key wait slept through the signal";
}

extern "C" void noteResize(int) {}

// Only a stop request ends the key wait early: a resize, which also
// interrupts it, leaves it waiting for the key.
TEST(CursesConsole, ResizeDuringTheKeyWaitKeepsWaiting) {
  Pty pty;
  if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminal here";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    becomeTerminalChild(pty);
    auto c = CursesConsole::open();
    if (!c) ::_exit(10);
    struct sigaction sa = {};
    sa.sa_handler = noteResize;
    ::sigaction(SIGWINCH, &sa, nullptr);
    c->outChars("READY", 5);
    c->flush();
    const int k = c->waitKey();
    c->close();
    ::_exit(k == 'k' ? 0 : 20);
  }
  std::string seen;
  ASSERT_TRUE(readUntil(pty.master, seen, "READY"));
  for (int i = 0; i < 5; ++i) {
    ::kill(pid, SIGWINCH);
    drainFor(pty.master, seen, 20);
  }
  ASSERT_EQ(::write(pty.master, "k", 1), 1);
  EXPECT_EQ(waitChildFor(pid, pty.master, 10), 0) << "20: the wait ended before the key";
}

TEST(CursesConsole, PlainReportStaysUntilReturn) {
  Pty pty;
  if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminal here";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    becomeTerminalChild(pty);
    auto c = CursesConsole::open();
    if (!c) ::_exit(10);
    c->setTextPosition(3, 3);
    c->outChars("FULLSCREEN", 10);
    c->flush();
    c->restoreVideoMode();
    const char report[] = "scanTypeEnv = ar8000\n";
    childWrite(pty.slave, report, sizeof report - 1);
    const int k = c->waitKey();
    c->setTextPosition(4, 3);
    c->outChars("BACK", 4);
    c->flush();  // the full screen returns with the next output
    c->close();
    ::_exit(k == '\n' ? 0 : 20);
  }
  std::string seen;
  ASSERT_TRUE(readUntil(pty.master, seen, "scanTypeEnv = ar8000"));
  const std::size_t reportAt = seen.find("scanTypeEnv");
  drainFor(pty.master, seen, 300);
  EXPECT_EQ(seen.find("FULLSCREEN", reportAt), std::string::npos);  // not drawn over the report
  ASSERT_EQ(::write(pty.master, "\r", 1), 1);
  EXPECT_TRUE(readUntil(pty.master, seen, "BACK", 3000));
  EXPECT_EQ(waitChild(pid), 0);
  EXPECT_TRUE(terminalIsCooked(pty.slave));
}

// Sequences that put the cursor somewhere other than after the last text.
bool movesCursorBack(const std::string& out) {
  for (const char* seq : {"\x1b[?1049l", "\x1b[?47l", "\x1b" "8", "\x1b[u"})
    if (out.find(seq) != std::string::npos) return true;
  // Cursor addressing: CSI digits/semicolons then H, f, A or d.
  for (std::size_t i = out.find("\x1b["); i != std::string::npos; i = out.find("\x1b[", i + 1)) {
    std::size_t j = i + 2;
    while (j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';')) ++j;
    if (j < out.size() && (out[j] == 'H' || out[j] == 'f' || out[j] == 'A' || out[j] == 'd')) return true;
  }
  return false;
}

// The burst monitor's start: a plain message, then keyAvailable on every pass
// until any key; then a plain line and the console given back at exit.
TEST(CursesConsole, PlainWaitKeepsTheReportAndLaterLinesFollowIt) {
  Pty pty;
  if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminal here";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    becomeTerminalChild(pty);
    auto c = CursesConsole::open();
    if (!c) ::_exit(10);
    c->setTextPosition(3, 3);
    c->outChars("FULLSCREEN", 10);
    c->flush();
    c->restoreVideoMode();
    const char report[] = "press any key to exit...\r\n";
    childWrite(pty.slave, report, sizeof report - 1);
    bool key = false;
    for (int i = 0; i < 5000 && !key; ++i) key = c->keyAvailable();
    c->restoreVideoMode();
    const char hey[] = "HEY - no data\n";
    childWrite(pty.slave, hey, sizeof hey - 1);
    c->setTextPosition(23, 1);
    c->outChars("\n", 1);  // what the shutdown hook draws
    c->close();
    const char notice[] = "held notice\n";
    childWrite(pty.slave, notice, sizeof notice - 1);
    ::_exit(key ? 0 : 20);
  }
  std::string seen;
  ASSERT_TRUE(readUntil(pty.master, seen, "press any key to exit..."));
  const std::size_t reportAt = seen.find("press any key");
  drainFor(pty.master, seen, 300);
  // Still waiting: the report is what the user sees, not a full screen drawn over it.
  EXPECT_EQ(seen.find("FULLSCREEN", reportAt), std::string::npos);
  EXPECT_EQ(seen.find("\x1b[?1049h", reportAt), std::string::npos);
  ASSERT_EQ(::write(pty.master, "x", 1), 1);  // any key, no return
  ASSERT_TRUE(readUntil(pty.master, seen, "held notice", 3000));
  const std::size_t heyAt = seen.find("HEY - no data");
  ASSERT_NE(heyAt, std::string::npos);
  EXPECT_FALSE(movesCursorBack(seen.substr(reportAt))) << "output after the report moves the cursor back";
  EXPECT_EQ(waitChild(pid), 0);
  EXPECT_TRUE(terminalIsCooked(pty.slave));
}

int gHookAnswer = 0;
int gHookFd = -2;
extern "C" int answeringHook(int fd, int ms) {
  gHookFd = ms <= 1 ? fd : -3;
  return gHookAnswer;
}

// The platform wait says what woke it; a pass reads the terminal only when
// that is a key, so a pass with nothing to do costs the wait alone.
TEST(CursesConsole, ReadsTheTerminalOnlyWhenTheWaitReportsAKey) {
  Pty pty;
  if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminal here";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    becomeTerminalChild(pty);
    auto c = CursesConsole::open();
    if (!c) ::_exit(10);
    c->outChars("READY", 5);
    c->flush();
    setKeyWaitHook(&answeringHook);
    pollfd p{pty.slave, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) ::_exit(11);  // the key is in
    gHookAnswer = kWaitEdge;
    const bool seenOnEdge = c->keyAvailable();
    const bool fdGiven = gHookFd >= 0;
    gHookAnswer = kWaitKey;
    const bool seenOnKey = c->keyAvailable();
    const int k = c->readKey();
    setKeyWaitHook(nullptr);
    c->close();
    ::_exit(!seenOnEdge && fdGiven && seenOnKey && k == 'k' ? 0 : 20);
  }
  std::string seen;
  ASSERT_TRUE(readUntil(pty.master, seen, "READY"));
  ASSERT_EQ(::write(pty.master, "k", 1), 1);
  EXPECT_EQ(waitChild(pid), 0);
}

}  // namespace
}  // namespace ltr
