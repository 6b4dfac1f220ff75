// One running program: it builds and owns, in start-up order, the settings,
// the console, the scanner's port and the scanner, the slicer's capture and
// port, the decoder and the main loop, and takes them down in reverse. The
// shutdown handler runs once on every way out after it has been registered
// (exit, fatal errors, signals); tests build one and destroy it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/program_profile.h"
#include "config/scanner_settings.h"
#include "config/settings_owner.h"

namespace ltr {

class Decoder;
class DecoderLanes;
class SdrVoice;
class SiteInput;
class VoiceFanOut;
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

  // Settings, screen, scanner, slicer (or the SDR site input on the
  // slicer's port), shutdown registered, decoders, loop.
  void start();

  void registerShutdown();
  void shutdown();
  bool shutdownDone() const { return shutdownDone_; }

  const ProgramProfile& profile() const { return profile_; }
  const Settings& settings() const { return settings_.get(); }
  SettingsOwner& settingsOwner() { return settings_; }
  SlicerCapture& capture() { return *capture_; }
  // The first lane's decoder (the slicer's, or the site input's first channel's).
  Decoder& decoder() { return *decoder_; }
  // What the main loop drains: the slicer's ring, or every channel of the
  // site input, each with a decoder of its own.
  DecoderLanes& lanes() { return *lanes_; }
  // The SDR site input behind an IQ value on the slicer's port, or null.
  SiteInput* siteInput() const { return site_.get(); }
  // The site input's voice, for each part that listens to it.
  VoiceFanOut* siteVoices() const { return voices_.get(); }
  // How the site input's channels were chosen (for the screen): the key or
  // file that named them, or empty when the band was searched.
  const std::string& siteChannelsSource() const { return siteChannelsSource_; }
  // The band was searched for the site's carriers (TRACKIQDISCOVER, or no
  // channel known): their channel numbers are to be learned and written.
  bool siteDiscovered() const { return siteDiscovered_; }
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
  void openSiteInput();
  void openVoice();
  void closeVoice();
  void releaseScanner();
  void releasePorts();

  const ProgramProfile& profile_;
  SettingsOwner settings_;
  bool ownsConsole_ = false;
  ScannerSettingsText scannerText_;
  ScannerObjects objects_;
  std::unique_ptr<SlicerCapture> capture_;
  std::unique_ptr<Decoder> decoder_;
  std::unique_ptr<SiteInput> site_;
  std::unique_ptr<VoiceFanOut> voices_;  // the one sink of site_'s voice
  std::unique_ptr<SdrVoice> voice_;  // the followed call from site_, beside the scanner
  std::size_t voiceTap_ = 0;
  std::vector<std::unique_ptr<Decoder>> channelDecoders_;  // the site input's channels after the first
  std::unique_ptr<DecoderLanes> lanes_;
  std::string siteChannelsSource_;
  bool siteDiscovered_ = false;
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
