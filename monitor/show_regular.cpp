// Regular LTR (and LTR-Net) bursts: area, go-to channel, home repeater,
// group and free channel, repeaters numbered 1..20.
#include "console/console.h"
#include "decode/decoder.h"
#include "monitor/burst_display.h"

namespace ltr {

namespace {
bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }
}  // namespace

void BurstDisplay::showRegular(const LtrBurst& b) {
  if (!b.good()) {
    logBadBurst();
    summary.areaHistory = 0;
    return;
  }
  const int area = b.area, g = b.channel, h = b.home, G = b.group, f = b.free;
  summary.bandIndex = summary.shownSite = summary.shownNetwork = -1;
  if (decoder_.frameState() != 1) {
    summary.areaHistory = 0;
    summary.shownArea = area;
  }
  summary.areaHistory = static_cast<std::uint16_t>((summary.areaHistory << 1) ^ (area & 1));

  if (!inRange(g, 1, 20) || !inRange(h, 1, 20) || f > 20) {
    if (g == 31 && inRange(G, 1, 250)) {
      textf("Area:%1d  (Extended) Ch %2d Unkey -> User: %d-%d-%d", area, f, area, h, G);
    } else if (g == 31 && G == 253) {
      textf("Area:%1d  (Extended) Ch %2d Unkey -> CW ID", area, f);
    } else {
      textf("Area:%1d  (Unknown) C:%2d H:%d G:%3d F:%2d", area, g, h, G, f);
      logAndEvent();
      return;
    }
    logPiece(text_);
    showFreeRow(f, 0.0);
    rows.rowAge[RowTable::slotOf(f)] = 8;
    showEvent(text_);
    return;
  }

  if (summary.shownArea != area || summary.summaryHold == 0) {
    summary.shownArea = area;
    char line[24];
    std::snprintf(line, sizeof line, "Area %d ", area);
    writeSummary(10, line);
    summary.summaryHold = 3;
  }

  if (inRange(G, 1, 252) || (G == 253 && g == h) || (G == 254 && g == h)) {
    if (G <= 252)
      textf("Area:%1d  Ch %2d Free  Ch %2d Active -> User: %d-%d-%d", area, f, g, area, h, G);
    else if (G == 253)
      textf("Area:%1d  Ch %2d Free  Ch %2d Active -> CW ID (253)", area, f, g);
    else
      textf("Area:%1d  Ch %2d Free  Ch %2d Active -> LTR-Net CW ID (254)", area, f, g);
    logPiece(text_);
    if (f != g) showFreeRow(f, 0.0);
    showCallRow(g, area, h, G, -1, 0.0);
  } else if (G == 255 && g == h && g == f) {
    textf("Area:%1d  Ch %2d Free  Ch %2d Idle", area, f, g);
    logPiece(text_);
    showFreeRow(g, 0.0);
  } else if (G == 255 && g == h) {
    textf("Area:%1d  Ch %2d Free  Ch %2d Group Unkey", area, f, g);
    logPiece(text_);
    showFreeRow(g, 0.0);
    showFreeRow(f, 0.0);
  } else {
    textf("Area:%1d  (Unknown) C:%2d H:%d G:%3d F:%2d", area, g, h, G, f);
    logAndEvent();
  }
}

}  // namespace ltr
