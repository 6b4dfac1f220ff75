// Regular LTR (and LTR-Net) bursts on the monitor's screen and log.
#include <cstdio>

#include "monitor/burst_display.h"
#include "protocol/regular.h"

namespace ltr {

void BurstDisplay::showRegular(const LtrBurst& b) {
  if (!b.good()) {
    logBadBurst();
    summary.areaHistory = 0;
    return;
  }
  const int area = b.area, g = b.channel, h = b.home, G = b.group, f = b.free;
  summary.bandIndex = summary.shownSite = summary.shownNetwork = -1;
  if (b.frameState != 1) {
    summary.areaHistory = 0;
    summary.shownArea = area;
  }
  summary.areaHistory = static_cast<std::uint16_t>((summary.areaHistory << 1) ^ (area & 1));

  const RegularKind kind = regularKind(b);
  if (!regularInRange(b)) {
    if (kind == RegularKind::unknown) {
      textf("Area:%1d  (Unknown) C:%2d H:%d G:%3d F:%2d", area, g, h, G, f);
      logAndEvent();
      return;
    }
    if (kind == RegularKind::extendedUnkey)
      textf("Area:%1d  (Extended) Ch %2d Unkey -> User: %d-%d-%d", area, f, area, h, G);
    else
      textf("Area:%1d  (Extended) Ch %2d Unkey -> CW ID", area, f);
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

  switch (kind) {
    case RegularKind::call:
    case RegularKind::cwId:
    case RegularKind::ltrNetCwId:
      if (kind == RegularKind::call)
        textf("Area:%1d  Ch %2d Free  Ch %2d Active -> User: %d-%d-%d", area, f, g, area, h, G);
      else if (kind == RegularKind::cwId)
        textf("Area:%1d  Ch %2d Free  Ch %2d Active -> CW ID (253)", area, f, g);
      else
        textf("Area:%1d  Ch %2d Free  Ch %2d Active -> LTR-Net CW ID (254)", area, f, g);
      logPiece(text_);
      if (f != g) showFreeRow(f, 0.0);
      showCallRow(g, area, h, G, -1, 0.0);
      break;
    case RegularKind::idle:
      textf("Area:%1d  Ch %2d Free  Ch %2d Idle", area, f, g);
      logPiece(text_);
      showFreeRow(g, 0.0);
      break;
    case RegularKind::groupUnkey:
      textf("Area:%1d  Ch %2d Free  Ch %2d Group Unkey", area, f, g);
      logPiece(text_);
      showFreeRow(g, 0.0);
      showFreeRow(f, 0.0);
      break;
    default:
      textf("Area:%1d  (Unknown) C:%2d H:%d G:%3d F:%2d", area, g, h, G, f);
      logAndEvent();
      break;
  }
}

}  // namespace ltr
