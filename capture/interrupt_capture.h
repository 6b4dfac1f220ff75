// The slicer's interrupt capture: settings from TRACKSLICERPIN,
// TRACKSLICERPORT and TRACKSLICERMODE, the port set-up, and the handler
// that time-stamps every change of the selected modem input into the ring.
// TRACKEDGELOG=FILE records every stored edge as an edge log.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "capture/comport.h"
#include "capture/edge_ring.h"

namespace ltr {

class EdgeLogWriter;

// What the interrupt path reaches, and the settings shown by the screens.
struct SlicerCapture {
  std::atomic<std::uint8_t> slicerPinMask{kMsrCts};  // the tracker's menu may change it
  std::string slicerPinText = "WantCTS";
  std::string slicerPortEnv = "COM1";
  std::string slicerModeEnv = "FALSE";
  int slicerInvert = 0;
  comport* slicerPort = nullptr;  // the scanner's own object when shared
  bool ownsPort = false;          // created here, so deleted by shutdown
  EdgeRing ring;
  EdgeLogWriter* recorder = nullptr;  // TRACKEDGELOG
};

// The program's single instance (static storage, locked by setUpSlicer).
SlicerCapture& slicerCapture();
EdgeRing& edgeRing();

// Once at start-up, after the scanner's comport exists (null when there is
// none). Fatal: "Could not create slicer object", "Cannot lock region ...".
void setUpSlicer(comport* scannerPort);

// The handler on the slicer port's vector.
void slicerInterrupt();

// For shutdown: flushes and closes the TRACKEDGELOG recording.
void closeEdgeRecording();

// The edgeTime the handler computes for a change at `counts` timer counts.
std::uint32_t edgeTimeAt(std::uint64_t counts);

// Parsing shared with the inputs: TRACKSLICERPIN's mask and text.
std::uint8_t slicerPinFromText(const char* value, std::string* text);
// 0 for None; the text "COM1".."COM4" or "None".
int slicerPortFromText(const char* value, std::string* text);
// TRACKSLICERMODE: 1 for INVERT (any case); `text` gets "NORMAL", "INVERT" or "FALSE".
int slicerInvertFromText(const char* value, std::string* text);

}  // namespace ltr
