// The slicer's interrupt capture: the pin, port and polarity from the
// capture settings, the port set-up, and the handler that time-stamps every
// change of the selected modem input into the ring. An edge log path in the
// settings records every stored edge.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "capture/capture_settings.h"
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

// The capture the handler fills: the one installed, else one made at first
// use that lives to the end.
SlicerCapture& slicerCapture();
// Makes `capture` the one the handler fills (null: the stand-in again);
// only while no interrupt can arrive. The program owns it.
void installSlicerCapture(SlicerCapture* capture);
EdgeRing& edgeRing();

// Once at start-up, after the scanner's comport exists (null when there is
// none). Fatal: "Could not create slicer object", "Cannot lock region ...".
void setUpSlicer(comport* scannerPort, const CaptureSettings& settings);

// The handler on the slicer port's vector.
void slicerInterrupt();

// For shutdown: flushes and closes the edge recording.
void closeEdgeRecording();

// The edgeTime the handler computes for a change at `counts` timer counts.
std::uint32_t edgeTimeAt(std::uint64_t counts);

}  // namespace ltr
