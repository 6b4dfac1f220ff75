// Output files that could not be written (edge recording, slicer trace,
// screen dump, the monitor's log). Each file is reported once, as
// "FILE: reason": on the screen's bottom row while the program runs and
// again once the terminal is back, and a run that lost output does not end
// with exit code 0. Safe from any thread.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace ltr {

// `error` is an errno value. A file already reported is not reported again.
void noteWriteFailure(const std::string& file, int error);
// The same with the whole text to say ("FILE: not saved: reason"). One
// `alreadySaid` (by a notice of its own, which is held for the end as well)
// counts for the exit code and the screen but is not printed again.
void noteWriteFailureText(const std::string& file, const std::string& text, bool alreadySaid = false);
// The same with a reason of its own, for an output that is not a file
// ("TRACKMQTT") or a loss errno does not describe.
void noteWriteFailure(const std::string& output, const std::string& reason);

// How many files have failed so far: cheap, for a loop that shows the newest.
unsigned writeFailureCount();
// "FILE: reason" of every failed file, in order.
std::vector<std::string> writeFailures();

// Prints each failure not printed before, one a line.
void printWriteFailures(std::FILE* out);

// Tests: forget every failure.
void clearWriteFailures();

}  // namespace ltr
