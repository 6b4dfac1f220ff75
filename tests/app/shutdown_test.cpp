// The shutdown handler: the program hook first, then the receiver, then the
// ports (a port shared by scanner and slicer handled once), and only once
// whichever way the program ends.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/comport.h"
#include "capture/interrupt_capture.h"
#include "capture/io_space.h"
#include "app/signals.h"
#include "app/program.h"
#include "console/fatal.h"
#include "scanner/scanner.h"
#include "tests/support/child.h"

namespace ltr {
namespace {

std::vector<std::string> gEvents;
int gReportFd = -1;  // a forked program reports its events here as they happen

void note(const std::string& e) {
  gEvents.push_back(e);
  if (gReportFd >= 0) (void)!::write(gReportFd, (e + "\n").data(), e.size() + 1);
}

extern "C" void vectorBeforeStart() {}
extern "C" void slicerHandler() {}
extern "C" void vectorSetLater() {}

constexpr std::uint16_t kPicMask = 0x21;

// Notes how the port stands when it is deleted: for the slicer's port the
// interrupt must be off and the old vector back by then.
class NotedPort : public comport {
 public:
  NotedPort(int number, const char* name) : comport(number), name_(name) {}
  ~NotedPort() override {
    if (!live) {
      note("delete " + name_);
      return;
    }
    const bool ierOff = inPort(static_cast<std::uint16_t>(base + 1)) == 0;
    const bool masked = (inPort(kPicMask) >> irq) & 1;
    const bool vectorBack = getVector(irq + 8) == &vectorBeforeStart;
    note("delete " + name_ + (ierOff && masked && vectorBack ? " (off, vector back)" : " (still live)"));
  }

  bool live = false;  // hooked and enabled as the slicer's port

 private:
  std::string name_;
};

class NotedScanner : public Scanner {
 public:
  void makeTuneCommand(ChannelTuning&) override {}
  void release() override { note(port != nullptr ? "release through its port" : "release"); }
  ~NotedScanner() override { note("delete scanner"); }
};

bool gFatalInHook = false;
Program* gProgram = nullptr;

class HookLoop : public RunningLoop {
 public:
  int run() override { std::abort(); }
  void shutdownHook() override {
    note(gProgram->scanner() != nullptr ? "hook (scanner still there)" : "hook");
    if (gFatalInHook) fatalError("error in the hook");
  }
};

std::unique_ptr<RunningLoop> makeHookLoop(Program&) { return std::make_unique<HookLoop>(); }

const ProgramProfile kProfile{{"test", true}, kBurstMonitorProfile, &makeHookLoop};

enum class Ports { shared, separate, scannerOnly, slicerOnly };

// The objects start-up would leave in `program`: the slicer's port hooked
// and live.
void adoptObjects(Program& program, Ports ports) {
  CaptureSettings none;
  for (std::string& v : none.portInputs) v = "none";
  ioSpace().configure(none);
  setVector(4 + 8, &vectorBeforeStart);
  setVector(3 + 8, &vectorBeforeStart);
  ScannerObjects o;
  NotedPort* slicer = nullptr;
  NotedPort* scannerPort = ports != Ports::slicerOnly ? new NotedPort(2, "scanner port") : nullptr;
  o.port = scannerPort;
  if (ports == Ports::shared) slicer = scannerPort;
  if (ports == Ports::separate || ports == Ports::slicerOnly) slicer = new NotedPort(1, "slicer port");
  if (slicer != nullptr) {
    slicer->live = true;
    slicer->hookVector(&slicerHandler);
    slicer->setInterruptEnable(8);
    slicer->setIrqEnabled(8);
  }
  auto* scanner = new NotedScanner;
  scanner->port = o.port;
  o.scanner = scanner;
  program.capture().slicerPort = slicer;
  gProgram = &program;
  program.adopt(o, makeHookLoop(program));
  gEvents.clear();
}

TEST(Shutdown, HookThenReceiverThenEachPortOnceAndASecondCallDoesNothing) {
  const std::string hook = "hook (scanner still there)", deleteScanner = "delete scanner";
  struct Case {
    const char* name;
    Ports ports;
    std::vector<std::string> events;
    int slicerIrq;  // -1: no slicer port
  };
  const Case cases[] = {
      {"shared", Ports::shared,
       {hook, "release through its port", deleteScanner, "delete scanner port (off, vector back)"}, 3},
      {"separate", Ports::separate,
       {hook, "release through its port", deleteScanner, "delete scanner port", "delete slicer port (off, vector back)"},
       4},
      {"slicer port only", Ports::slicerOnly,
       {hook, "release", deleteScanner, "delete slicer port (off, vector back)"}, 4},
      {"scanner port only", Ports::scannerOnly, {hook, "release through its port", deleteScanner, "delete scanner port"},
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program program(kProfile);
    adoptObjects(program, c.ports);
    program.shutdown();
    EXPECT_EQ(gEvents, c.events);
    EXPECT_TRUE(program.shutdownDone());
    EXPECT_EQ(program.scanner(), nullptr);
    EXPECT_EQ(program.scannerPort(), nullptr);
    EXPECT_EQ(program.capture().slicerPort, nullptr);

    // Whatever happens to the vector afterwards, a second shutdown leaves it alone.
    if (c.slicerIrq > 0) setVector(c.slicerIrq + 8, &vectorSetLater);
    gEvents.clear();
    program.shutdown();
    EXPECT_TRUE(gEvents.empty());
    if (c.slicerIrq > 0) {
      EXPECT_EQ(getVector(c.slicerIrq + 8), &vectorSetLater);
    }
  }
}

enum class WayOut { exitFromLoop, fatalError, fatalErrorInHook, terminationSignal, fatalBeforeRegistering };

// Runs a program that adopts the shared-port objects and ends the given way;
// gives its exit code and the events it reported.
int runProgram(WayOut way, std::vector<std::string>& events) {
  int report[2];
  if (::pipe(report) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::close(report[0]);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(90);
    ConsoleSettings noTerminal;
    noTerminal.terminalWanted = false;  // nothing waits for a return key
    configureConsole(noTerminal);
    // Lives to the end, as the programs' own does.
    auto* program = new Program(kProfile);
    adoptObjects(*program, Ports::shared);
    gReportFd = report[1];
    gFatalInHook = way == WayOut::fatalErrorInHook;
    if (way != WayOut::fatalBeforeRegistering) program->registerShutdown();
    switch (way) {
      case WayOut::exitFromLoop: std::exit(0);
      case WayOut::terminationSignal:
        // As the loops do: the handler only notes it, the loop then leaves.
        std::raise(SIGTERM);
        std::exit(terminationExitCode(pendingTerminationSignal()));
      default: fatalError("Could not create slicer object");
    }
  }
  ::close(report[1]);
  // Read until the child closes its end, for 10 s at most: a child that
  // hangs is then killed by waitChild and fails the test.
  std::string text;
  char buf[512];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{report[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::read(report[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  events.clear();
  for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    events.push_back(text.substr(at, nl - at));
  return ltr::testing::waitChild(pid, std::chrono::seconds(5));
}

TEST(Shutdown, RunsOnceOnEveryWayOutOnceRegistered) {
  const std::vector<std::string> all = {"hook (scanner still there)", "release through its port", "delete scanner",
                                        "delete scanner port (off, vector back)"};
  struct Case {
    const char* name;
    WayOut way;
    int exitCode;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"main loop ends", WayOut::exitFromLoop, 0, all},
      {"fatal error", WayOut::fatalError, 1, all},
      {"termination signal", WayOut::terminationSignal, 128 + SIGTERM, all},
      // The hook's own fatal error ends the program; shutdown is not entered again.
      {"fatal error inside the hook", WayOut::fatalErrorInHook, 1, {"hook (scanner still there)"}},
      {"fatal error before registering", WayOut::fatalBeforeRegistering, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> events;
    EXPECT_EQ(runProgram(c.way, events), c.exitCode);
    EXPECT_EQ(events, c.events);
  }
}

}  // namespace
}  // namespace ltr
