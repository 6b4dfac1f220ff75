// Multi-Net bursts (already descrambled) on the monitor's screen and log.
#include <cstdio>

#include "monitor/burst_display.h"
#include "protocol/multinet.h"

namespace ltr {

void BurstDisplay::showMultiNet(const LtrBurst& b) {
  summary.areaHistory = 0;
  summary.bandIndex = summary.shownSite = summary.shownNetwork = -1;
  if (!b.good()) {
    logBadBurst();
    return;
  }
  const int c = b.channel, h = b.home, G = b.group, f = b.free, u = b.userId;
  switch (multiNetKind(b)) {
    case MultiNetKind::unkey:
      textf("LCN %5d Unkey -> Group: %d-%d User %d", f, h, G, u);
      logAndEvent();
      showFreeRow(f, 0.0);
      return;
    case MultiNetKind::call:
      textf("LCN %5d Free  LCN %5d Active -> Group: %d-%d User %d", f, c, h, G, u);
      logPiece(text_);
      if (f != c) showFreeRow(f, 0.0);
      showCallRow(c, 0, h, G, u, 0.0);
      return;
    case MultiNetKind::idle:
      textf("LCN %5d Free  LCN %5d Idle (Ch %2d)", f, c, h);
      logPiece(text_);
      showIdleRow(c, h);
      if (f != 0 && f != c) showFreeRow(f, 0.0);
      return;
    case MultiNetKind::unknown:
      textf("(Unknown Multinet) C:%5d H:%d G:%3d F:%5d U:%d", c, h, G, f, u);
      logAndEvent();
      return;
  }
}

// An idle LCN's row names its home channel; unlike a free row it is not
// redrawn for a new frequency.
void BurstDisplay::showIdleRow(int c, int home) {
  if (c < 1) {
    rows.stopAllAgeing();
    return;
  }
  const int s = RowTable::slotOf(c);
  if (rows.rowShown[s] != RowTable::kShownFree) {
    char line[64];
    std::snprintf(line, sizeof line, "%5d: Free (Ch %2d)                               ", c, home);
    writeRow(s, line, colors_.quiet);
  }
  rows.rowAge[s] = rows.activeRows + 8;
  rows.rowShown[s] = RowTable::kShownFree;
}

}  // namespace ltr
