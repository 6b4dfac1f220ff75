// Everything the capture layer is told at start-up: the slicer's pin, port
// and polarity, what stands behind each COM port, the pace of time and the
// recordings. Filled once by the settings owner; the capture code reads no
// environment itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/iq_source.h"
#include "capture/port_input.h"
#include "slicer/slicer_settings.h"

namespace ltr {

enum class Pace { real, fast };

struct CaptureSettings {
  std::uint8_t slicerPinMask = kMsrCts;  // TRACKSLICERPIN
  std::string slicerPinText = "WantCTS";
  int slicerPortNumber = 1;  // TRACKSLICERPORT; 0: none
  std::string slicerPortEnv = "COM1";
  int slicerInvert = 0;  // TRACKSLICERMODE=INVERT
  std::string slicerModeEnv = "FALSE";
  std::string edgeLogPath;  // TRACKEDGELOG; empty: no recording
  // Where a file already under edgeLogPath is kept (its ".bak"); empty: none.
  std::string edgeLogBackup;
  // TRACKCOM1..4, index port - 1.
  std::array<std::string, 4> portInputs{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
  Pace pace = Pace::real;       // TRACKPACE, as asked
  std::int64_t startSeconds = 0;  // TRACKSTARTTIME, or the time the settings were read
  double audioRate = 48000;       // TRACKAUDIORATE
  std::string audioRateError;     // set when TRACKAUDIORATE is no usable rate
  SlicerSettings slicer;
  // TRACKIQCENTRE, TRACKIQRATE, TRACKIQGAIN, TRACKIQPPM, TRACKIQFORMAT: an
  // IQ port's source. A TRACKIQPPM number is a fixed error (nothing is
  // estimated); unset or AUTO, the error is estimated from the carriers.
  IqSourceSettings iq;
  bool iqPpmFixed = false;
  // TRACKIQCHANNELS (MHz in the key): the channels to decode, when the user
  // names them. TRACKIQDISCOVER (kHz in the key): the channel step in Hz of
  // a search of the whole band for the site's carriers; 0: no search asked.
  std::vector<double> iqChannelsHz;
  double iqDiscoverStepHz = 0;
  // Bad TRACKPACE or TRACKSTARTTIME values, said when the clock starts.
  std::vector<std::string> notices;

  // What stands behind port 1..4.
  const std::string& portInput(int portNumber) const { return portInputs[static_cast<std::size_t>(portNumber - 1)]; }
  bool anyFileInput() const;
  // Fast pace only applies to file inputs.
  Pace effectivePace() const { return pace == Pace::fast && anyFileInput() ? Pace::fast : Pace::real; }
};

// TRACKSLICERPIN's mask and text; TRACKSLICERMODE's polarity and text.
std::uint8_t slicerPinFromText(const char* value, std::string* text);
int slicerInvertFromText(const char* value, std::string* text);
// TRACKPACE / TRACKSTARTTIME; false on a bad value. An unset start time is now.
bool parsePace(const char* text, Pace& pace);
bool parseStartTime(const char* text, std::int64_t& seconds);

// A port input value that is a file (edges:, audio:, iq:FILE but not iq:-).
bool isFileInputValue(const std::string& value);

}  // namespace ltr
