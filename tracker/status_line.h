// Row 1 of the tracker's screen: the site's description, the scanner, and
// how clean the slicer's data is ("Hi-Qual", "DX Rcv ", or the pin test
// when no bursts arrive); row 2 from column 68 warns of lost samples.
#pragma once

#include <cstdint>

#include "console/colors.h"

namespace ltr {

class EdgeRing;

// What the status line reads, gathered by the main loop for each call.
struct StatusReadings {
  std::uint32_t nowSeconds = 0;
  std::uint32_t goodBursts = 0;  // since start
  std::uint32_t badBursts = 0;
  const char* description = nullptr;  // the site's; null while there is none
  std::uint32_t drainOverruns = 0;
  std::uint8_t pinMask = 0;        // the slicer's modem-status bit
  const char* pinText = "wantCTS";  // shown when the pin never moved
  // An SDR site input: its frequency error beside the site's description.
  bool sdr = false;
  bool errorKnown = false;
  double ppm = 0;
};

class StatusLine {
 public:
  static constexpr int kQualitySeconds = 2;
  static constexpr std::uint32_t kBurstsForVerdict = 20;  // more than this many new good ones

  explicit StatusLine(const ScreenColors& colors) : colors_(colors) {}

  // The ring's pin-seen flags are read and cleared with each verdict.
  void update(const char* scannerName, const StatusReadings& now, EdgeRing& ring);

  // The ratio of good bursts last shown, 0 with the pin test.
  double quality() const { return quality_; }

 private:
  void start(const char* scannerName, const StatusReadings& now);
  void showVerdict(const StatusReadings& now, EdgeRing& ring);
  void showDescription(const StatusReadings& now) const;

  const ScreenColors& colors_;
  // A flag rather than a zero time, so a clock that starts near 0 works.
  bool started_ = false;
  std::uint32_t lastQualityUpdate_ = 0;
  std::uint32_t lastGoodBursts_ = 0;
  double quality_ = 0.0;
};

}  // namespace ltr
