#include "tracker/status_line.h"

#include <cstdio>

#include "capture/edge_ring.h"
#include "console/console.h"

namespace ltr {

namespace {

constexpr int kRow = 1;
constexpr int kDescriptionWidth = 27;
// With an SDR: the description in 17 columns, the receiver's error after it
// up to column 31.
constexpr int kSdrDescriptionWidth = 17;
constexpr int kErrorColumn = 18, kErrorWidth = 14;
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
  showDescription(now);
  if (!now.sdr) put(kRow, 28, colors_.normalColor, "    ");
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

void StatusLine::showDescription(const StatusReadings& now) const {
  const int width = now.sdr ? kSdrDescriptionWidth : kDescriptionWidth;
  char text[kDescriptionWidth + 1];
  std::snprintf(text, sizeof text, "%-*.*s", width, width, now.description != nullptr ? now.description : "Analyzing");
  put(kRow, 1, colors_.normalColor, text);
  if (!now.sdr) return;
  char value[32] = " SDR   ?   ppm";
  // Beyond +-999.9 the field would not hold it; no receiver is that far off.
  if (now.errorKnown && now.ppm > -1000 && now.ppm < 1000) std::snprintf(value, sizeof value, " SDR %+6.1fppm", now.ppm);
  char field[kErrorWidth + 1];
  std::snprintf(field, sizeof field, "%-*.*s", kErrorWidth, kErrorWidth, value);
  put(kRow, kErrorColumn, now.errorKnown ? colors_.normalColor : colors_.quietColor, field);
}

}  // namespace ltr
