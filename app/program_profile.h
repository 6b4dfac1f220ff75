// What separates the two programs at start-up and shutdown: the name the
// help shows, whether the scanner gets a port, the main loop entered last
// and the hook that shutdown runs first.
#pragma once

namespace ltr {

struct ProgramProfile {
  const char* name;
  bool readsScannerPort;
  // Never returns; ends the program through exit().
  [[noreturn]] void (*mainLoop)();
  void (*shutdownHook)();
};

}  // namespace ltr
