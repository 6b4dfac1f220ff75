// How the main loops are driven, live or from files.
//
// Every pass of a main loop calls keyAvailable, which calls
// waitForActivity(terminalFd, kWaitUntilDue):
//  - Real pace: sleeps until an edge has been delivered by a capture thread,
//    the next change of an edge log is due (the wait delivers it itself, at
//    playbackStepMs, stamped with its own time), the terminal is readable, a
//    termination signal has come or the next tick of 143 ms is due; not at
//    all while the main loop's reader (see setWaitReader) lags the ring. A
//    timeoutMs of 0 or more bounds the sleep instead.
//  - Fast pace: never sleeps. It delivers file-input changes on the calling
//    thread (through the emulated interrupt, so the handler and the ring see
//    exactly what a live capture gives) until one new EdgeSample is stored
//    or the inputs are exhausted, then polls the terminal without waiting.
//    Inputs advance the virtual clock to each change's time stamp first;
//    when the next change lies beyond the next tick or the loop's deadline,
//    the clock moves to that instead and nothing is delivered.
// A loop that wants more per pass may call pumpInputs itself.
//
// End of input: inputFinished() is true only at fast pace, once every file
// input has delivered its last change. The loop tests it when its ring is
// empty and then ends exactly as if the user had quit (exit code 0). At
// real pace the end of a file is said on screen (capture/input_end.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"

namespace ltr {

class SiteInput;

// The console's own bits, so the key wait can hand them on unchanged.
enum ActivityBits { kActivityEdge = kWaitEdge, kActivityKey = kWaitKey, kActivityStop = kWaitStop };

// Both programs count time in ticks of this many milliseconds.
constexpr std::uint64_t kMillisecondsPerTick = 143;

// Returns kActivity* bits; terminalFd < 0 means no terminal; timeoutMs is
// kWaitUntilDue or a bound in milliseconds.
int waitForActivity(int terminalFd, int timeoutMs);

// Real pace: the millisecond at which the wait takes a played change due at
// `dueMs` (whole milliseconds, rounded up): the next step of a 10 ms grid,
// but before the next tick when the change is due before it, so that the
// loop has handled it by the time it sees that tick, as it would have at the
// change's own time. What is decoded, summed up and aged stays the same.
std::uint64_t playbackStepMs(std::uint64_t dueMs);

// The main loop's index into the edge ring (nullptr: none); with a site
// input, its index into each of the input's rings, in channel order. Main
// loop only; the indexes must outlive the registration.
void setWaitReader(const std::uint32_t* readIndex);

// The SDR site input the wait drives beside the ports' inputs (null: none);
// it must outlive the registration. Fast pace (a recording): one block a
// wait, delivered on the calling thread once the main loop has drained
// every ring, the virtual clock moved to the block's end first. Real pace:
// the input runs its own thread; the wait does not sleep while the main
// loop lags one of its rings, and a line is known to be still only up to
// the input's heardUntil. Main loop only.
void setWaitSiteInput(SiteInput* input);

// Real pace: the name of the file input (capture/input_end.h) or the site
// input that has ended, or empty.
std::string endedAnyInput();

// The main loop's next deadline of its own on the platform clock (timer
// counts; 0: none): a still line deciding the frame in flight. Real pace:
// the wait sleeps no longer. Fast pace: the wait moves virtual time to it
// when no change of the inputs comes first, and the inputs are not finished
// while it is set. Main loop only.
void setWaitDeadline(std::uint64_t counts);

// The clock up to which every input's changes have been delivered: the
// platform clock at fast pace; at real pace no later than a played change
// that is due but not taken yet, nor than what an input working in blocks
// has delivered. A line is known to be still only up to here.
std::uint64_t heardUntil();

// Fast pace: the timer counts of the first moment of the tick after the
// one at `counts`. The wait moves virtual time through every tick, so that
// what the loops do per tick happens as at real pace across a quiet input.
std::uint64_t nextTickCounts(std::uint64_t counts);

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
