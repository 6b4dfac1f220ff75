// The console's settings: whether a terminal may be used at all and where
// the last screen is written at exit.
#pragma once

#include <string>

namespace ltr {

struct ConsoleSettings {
  bool terminalWanted = true;  // TRACKCONSOLE=none: no terminal is touched
  std::string screenDumpPath;  // TRACKSCREENDUMP; empty: no dump
};

// Takes effect for the next console opened and the next exit.
void configureConsole(const ConsoleSettings& settings);
const ConsoleSettings& consoleSettings();

}  // namespace ltr
