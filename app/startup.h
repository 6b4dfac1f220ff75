// The start-up both programs share and the shutdown handler that runs once
// on every way out after it has been registered.
#pragma once

#include "app/program_profile.h"
#include "config/scanner_settings.h"

namespace ltr {

class comport;
class Scanner;

class Startup {
 public:
  static Startup& instance();

  // Help for any argument; settings, screen, scanner, slicer, shutdown; then
  // the program's main loop.
  [[noreturn]] void run(int argc, char** argv, const ProgramProfile& profile);

  void registerShutdown();
  void shutdown();

  const ScannerSettingsText& scannerText() const { return scannerText_; }
  Scanner* scanner() const { return objects_.scanner; }
  comport* scannerPort() const { return objects_.port; }

  // Tests give the start-up objects in by hand.
  void adopt(const ScannerObjects& objects, const ProgramProfile* profile);
  bool shutdownDone() const { return shutdownDone_; }

 private:
  void releaseScanner();
  void releasePorts();

  const ProgramProfile* profile_ = nullptr;
  ScannerSettingsText scannerText_;
  ScannerObjects objects_;
  bool shutdownDone_ = false;
};

void registerShutdown();
void shutdown();

}  // namespace ltr
