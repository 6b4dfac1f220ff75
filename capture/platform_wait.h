// How the main loops are driven, live or from files.
//
// Every pass of a main loop calls keyAvailable, which calls
// waitForActivity(terminalFd, 1):
//  - Real pace: sleeps until an edge has been delivered by a capture thread
//    or the terminal is readable, at most timeoutMs. Never longer.
//  - Fast pace: never sleeps. It delivers file-input changes on the calling
//    thread (through the emulated interrupt, so the handler and the ring see
//    exactly what a live capture gives) until one new EdgeSample is stored
//    or the inputs are exhausted, then polls the terminal without waiting.
//    Inputs advance the virtual clock to each change's time stamp first.
// A loop that wants more per pass may call pumpInputs itself.
//
// End of input: inputFinished() is true only at fast pace, once every file
// input has delivered its last change. The loop tests it when its ring is
// empty and then ends exactly as if the user had quit (exit code 0). At
// real pace the end of a file is said on screen (capture/input_end.h).
#pragma once

#include <cstddef>

#include "console/console.h"

namespace ltr {

// The console's own bits, so the key wait can hand them on unchanged.
enum ActivityBits { kActivityEdge = kWaitEdge, kActivityKey = kWaitKey };

// Returns kActivity* bits; terminalFd < 0 means no terminal.
int waitForActivity(int terminalFd, int timeoutMs);

// Fast pace: delivers changes in time order across all file inputs until
// `samples` new EdgeSamples are in the ring or nothing is left. Returns the
// number of changes delivered. Does nothing at real pace.
std::size_t pumpInputs(std::size_t samples);

bool inputFinished();

// Capture threads call this after delivering an interrupt.
void signalActivity();

// The console's KeyWaitHook; setUpSlicer installs it.
int platformKeyWait(int terminalFd, int timeoutMs);

}  // namespace ltr
