// SIGINT, SIGTERM and SIGHUP end the program through the normal shutdown:
// the handler only records the signal (console/stop_request.h), which wakes
// every wait; the main loop sees it and exits.
#pragma once

namespace ltr {

void installTerminationSignals();
// The signal received, or 0.
int pendingTerminationSignal();
// The exit code for a received signal (128 + its number).
int terminationExitCode(int signal);

}  // namespace ltr
