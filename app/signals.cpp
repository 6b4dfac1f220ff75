#include "app/signals.h"

#include <csignal>
#include <initializer_list>

#include "console/stop_request.h"

namespace ltr {

namespace {

extern "C" void onTerminationSignal(int signal) { noteStopRequest(signal); }

}  // namespace

void installTerminationSignals() {
  prepareStopRequest();
  struct sigaction sa = {};
  sa.sa_handler = &onTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a blocking read returns and its loop can see the signal
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
}

int pendingTerminationSignal() { return stopRequestSignal(); }

int terminationExitCode(int signal) { return 128 + signal; }

}  // namespace ltr
