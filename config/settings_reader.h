// The one reader of the environment: every key both programs take, read
// once at start-up after the TRACKENV file has put its lines into the
// environment.
#pragma once

#include <string>
#include <vector>

#include "config/settings.h"

namespace ltr {

// The TRACKENV file, then every key. The console's part takes effect at
// once, so that the waits of a failure know whether a keyboard exists. Ends
// the program as readEnvironment does on a bad file or value. In the burst
// monitor (`readsScannerPort` false) TRACKSCANPORT is never read.
Settings readSettings(bool readsScannerPort);

// The parts, as readSettings reads them.
ConsoleSettings readConsoleSettings();
ScannerSettings readScannerSettings(bool readsScannerPort);
CaptureSettings readCaptureSettings();
EventSettings readEventSettings();
// TRACKCALLLOG and TRACKCALLPLAYER; `notices` gets what a value could not mean.
CallLogSettings readCallLogSettings();
WebSettings readWebSettings();
RecordingSettings readRecordingSettings();
VoiceSettings readVoiceSettings();

// TRACKIQCHANNELS: frequencies in MHz (above 1, below 10000, at most
// kMaxIqChannels), separated by commas or spaces, into Hz in the order
// given, a repeat left out. A value that is none is said in `notices` and
// left out.
constexpr std::size_t kMaxIqChannels = 32;
void parseIqChannels(const char* text, std::vector<double>& hz, std::vector<std::string>& notices);
// TRACKIQDISCOVER: 12.5 or 25 (kHz), ON (12.5), OFF or unset (0); anything
// else is said and taken as OFF.
void parseIqDiscover(const char* text, double& stepHz, std::vector<std::string>& notices);

}  // namespace ltr
