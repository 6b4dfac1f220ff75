// A termination signal ends every wait of the program. Its handler records
// the signal here and makes one descriptor readable; every wait watches that
// descriptor beside its own (terminal, edges), so a signal that lands just
// before a wait begins still ends it at once. The descriptor stays readable
// from then on: the program is ending.
#pragma once

namespace ltr {

// Creates the descriptor; call before installing the handler. Repeatable.
void prepareStopRequest();
// From the signal handler: async-signal-safe.
void noteStopRequest(int signal);
// The signal recorded, or 0.
int stopRequestSignal();
// Readable once a stop has been requested; -1 if it could not be made
// (the waits then see the record within their own bounded timeouts).
int stopRequestFd();
// Forgets the request, for a process that goes on (tests).
void clearStopRequest();

// Waits at most timeoutMs for input on `fd` beside the stop request. False
// once a stop is requested; else true with fd's revents (0 when the time ran
// out or some other signal came).
bool waitInputOrStop(int fd, int timeoutMs, short& revents);

}  // namespace ltr
