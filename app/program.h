// One running program: it builds and owns, in start-up order, the settings,
// the console, the scanner's port and the scanner, the slicer's capture and
// port, the decoder and the main loop, and takes them down in reverse. The
// shutdown handler runs once on every way out after it has been registered
// (exit, fatal errors, signals); tests build one and destroy it.
#pragma once

#include <cstdint>
#include <memory>

#include "app/program_profile.h"
#include "config/scanner_settings.h"
#include "config/settings_owner.h"

namespace ltr {

class Decoder;
class comport;
class Scanner;
struct SlicerCapture;

class Program {
 public:
  explicit Program(const ProgramProfile& profile);
  // Shuts down (once, if it was registered) and frees everything it built.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Help for any argument; start(); the main loop; exit with its code.
  [[noreturn]] void run(int argc, char** argv);

  // Settings, screen, scanner, slicer, shutdown registered, decoder, loop.
  void start();

  void registerShutdown();
  void shutdown();
  bool shutdownDone() const { return shutdownDone_; }

  const ProgramProfile& profile() const { return profile_; }
  const Settings& settings() const { return settings_.get(); }
  SettingsOwner& settingsOwner() { return settings_; }
  SlicerCapture& capture() { return *capture_; }
  Decoder& decoder() { return *decoder_; }
  RunningLoop* loop() { return loop_.get(); }
  const ScannerSettingsText& scannerText() const { return scannerText_; }
  Scanner* scanner() const { return objects_.scanner; }
  comport* scannerPort() const { return objects_.port; }

  // The slicer menu's changes, through the settings' owner, reaching the
  // capture and the decoder's bit recovery.
  void setSlicerPin(std::uint8_t mask);
  void setSlicerInvert(bool invert);

  // Tests give the start-up objects in by hand.
  void adopt(const ScannerObjects& objects, std::unique_ptr<RunningLoop> loop);

  // The program the exit and signal paths reach, or null.
  static Program* current();

 private:
  void lockFolder();
  void releaseScanner();
  void releasePorts();

  const ProgramProfile& profile_;
  SettingsOwner settings_;
  bool ownsConsole_ = false;
  ScannerSettingsText scannerText_;
  ScannerObjects objects_;
  std::unique_ptr<SlicerCapture> capture_;
  std::unique_ptr<Decoder> decoder_;
  std::unique_ptr<RunningLoop> loop_;
  bool started_ = false;  // the settings reached the ports
  bool armed_ = false;    // shutdown registered, or objects adopted
  bool shutdownDone_ = false;
  int folderLock_ = -1;
};

// The current program's, for the code that ends the program.
void registerShutdown();
void shutdown();

}  // namespace ltr
