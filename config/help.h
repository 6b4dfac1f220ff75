// The help text printed for any command-line argument.
#pragma once

#include <cstdio>

namespace ltr {

// Writes the four pages to out, calling pause() after each of the first three.
void writeHelp(std::FILE* out, const char* programName, void (*pause)());
// Prints the help on standard output, pausing for return between pages, and exits with code 1.
[[noreturn]] void showHelp(const char* programName);

}  // namespace ltr
