#include "tracker/status_line.h"

#include <cstdio>

#include "capture/edge_ring.h"
#include "console/console.h"

namespace ltr {

namespace {

constexpr int kRow = 1;
constexpr int kDescriptionWidth = 27;
constexpr int kQualityColumn = 61, kPercentColumn = 74;
constexpr int kLostRow = 2, kLostColumn = 68;

void put(int row, int col, int color, const char* text) {
  setTextColor(color);
  setTextPosition(row, col);
  outText(text);
}

}  // namespace

void StatusLine::update(const char* scannerName, const StatusReadings& now, EdgeRing& ring) {
  if (!started_) {
    start(scannerName, now);
  } else if (now.nowSeconds - lastQualityUpdate_ >= kQualitySeconds) {
    showVerdict(now, ring);
  }
  showDescription(now.description);
  put(kRow, 28, colors_.normalColor, "    ");
}

void StatusLine::start(const char* scannerName, const StatusReadings& now) {
  started_ = true;
  lastQualityUpdate_ = now.nowSeconds;
  lastGoodBursts_ = now.goodBursts;
  put(kRow, 42, colors_.normalColor, scannerName != nullptr ? scannerName : "");
  put(kRow, 33, colors_.quietColor, "Scanner:");
  put(kRow, 53, colors_.quietColor, "Status: Please  Acc: Wait %");
}

void StatusLine::showVerdict(const StatusReadings& now, EdgeRing& ring) {
  int color;
  // Unsigned arithmetic: a count near the top of its range cannot wrap the test.
  if (now.goodBursts > lastGoodBursts_ && now.goodBursts - lastGoodBursts_ > kBurstsForVerdict) {
    const double total = static_cast<double>(now.goodBursts) + static_cast<double>(now.badBursts);
    quality_ = static_cast<double>(now.goodBursts) / total * 100.0;
    const bool high = quality_ > 80.0;
    color = high ? colors_.normalColor : colors_.warnColor;
    put(kRow, kQualityColumn, color, high ? "Hi-Qual" : "DX Rcv ");
  } else {
    color = colors_.errorColor;
    const bool toggled = (ring.statusSeenClear() & now.pinMask) != 0 && (ring.statusSeenSet() & now.pinMask) != 0;
    put(kRow, kQualityColumn, color, toggled ? "sig?inv" : (now.pinText != nullptr ? now.pinText : ""));
    ring.clearStatusSeen();
    quality_ = 0.0;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%5.1f", quality_);
  put(kRow, kPercentColumn, color, text);
  lastQualityUpdate_ = now.nowSeconds;
  lastGoodBursts_ = now.goodBursts;
  if (now.drainOverruns > 1) {
    char lost[40];
    std::snprintf(lost, sizeof lost, "Data Lost %lu times!", static_cast<unsigned long>(now.drainOverruns));
    put(kLostRow, kLostColumn, colors_.errorColor, lost);
  }
}

void StatusLine::showDescription(const char* description) const {
  char text[kDescriptionWidth + 1];
  std::snprintf(text, sizeof text, "%-*.*s", kDescriptionWidth, kDescriptionWidth,
                description != nullptr ? description : "Analyzing");
  put(kRow, 1, colors_.normalColor, text);
}

}  // namespace ltr
