#include "app/signals.h"

#include <csignal>
#include <initializer_list>

namespace ltr {

namespace {

// Reached from the signal handler, so a plain global.
volatile std::sig_atomic_t gPendingSignal = 0;

extern "C" void onTerminationSignal(int signal) { gPendingSignal = signal; }

}  // namespace

void installTerminationSignals() {
  struct sigaction sa = {};
  sa.sa_handler = &onTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a blocking read returns and its loop can see the signal
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
}

int pendingTerminationSignal() { return static_cast<int>(gPendingSignal); }

int terminationExitCode(int signal) { return 128 + signal; }

}  // namespace ltr
