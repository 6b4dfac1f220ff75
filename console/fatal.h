// The one way out for unrecoverable conditions.
#pragma once

namespace ltr {

// Shows "\r\n<message>!\r\nhit return...\r\n" at row 10, column 1, waits for
// the return key, runs the shutdown hook if one is set, gives the terminal
// back and ends the program with exit code 1.
[[noreturn]] void fatalError(const char* message);

// Reads the keyboard (the terminal, never standard input) until a line feed
// or carriage return; returns at once without a terminal or at its end.
void waitForReturn();

// The program's shutdown handler, run by fatalError before the program ends;
// it must be safe to run twice (the exit handler may run it again).
using ShutdownHook = void (*)();
void setShutdownHook(ShutdownHook hook);

// True while fatalError runs the shutdown hook: nothing is saved then.
bool fatalErrorUnderWay();

}  // namespace ltr
