// What separates the two programs: at start-up the name the help shows and
// whether the scanner gets a port; the decoder's profile; the main loop
// entered last, whose hook shutdown runs first. Each program has one.
#pragma once

#include <memory>

#include "decode/decoder_profile.h"

namespace ltr {

class Program;

struct StartupProfile {
  const char* name;
  bool readsScannerPort;
  const char* logName = nullptr;  // the log the main loop writes, if any
  // The lock file that keeps a second one of the program out of the folder
  // whose files it rewrites, if any.
  const char* folderLock = nullptr;
  // An SDR site input with no TRACKIQCHANNELS decodes the channels of the
  // site files in the folder (the tracker's own files).
  bool siteFilesGiveChannels = false;
};

// The program's main loop, built once start-up is done.
class RunningLoop {
 public:
  virtual ~RunningLoop() = default;
  // Runs until a way out; returns the exit code.
  virtual int run() = 0;
  // The first step of shutdown (closing the log, saving the site).
  virtual void shutdownHook() = 0;
  // The last step of a shutdown that is no fatal error, once the terminal
  // is back: what the user should know about the run.
  virtual void farewell() {}
};

struct ProgramProfile {
  StartupProfile startup;
  const DecoderProfile& decoder;
  std::unique_ptr<RunningLoop> (*makeLoop)(Program& program);
};

}  // namespace ltr
