// The one reader of the environment: every key both programs take, read
// once at start-up after the TRACKENV file has put its lines into the
// environment.
#pragma once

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

}  // namespace ltr
