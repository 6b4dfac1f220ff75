// Multi-Net bursts (already descrambled): LCN of the call, home channel,
// group, free LCN and user ID. LCN 1021 marks an unkey.
#include "console/console.h"
#include "decode/decoder.h"
#include "monitor/burst_display.h"

namespace ltr {

void BurstDisplay::showMultiNet(const LtrBurst& b) {
  summary.areaHistory = 0;
  summary.bandIndex = summary.shownSite = summary.shownNetwork = -1;
  if (!b.good()) {
    logBadBurst();
    return;
  }
  const int c = b.channel, h = b.home, G = b.group, f = b.free, u = b.userId;
  if (h < 1 || h > 30) {
    textf("(Unknown Multinet) C:%5d H:%d G:%3d F:%5d U:%d", c, h, G, f, u);
    logAndEvent();
    return;
  }
  if (G >= 1 && G <= 254 && u <= 8190) {
    if (c == 1021) {
      textf("LCN %5d Unkey -> Group: %d-%d User %d", f, h, G, u);
      logAndEvent();
      showFreeRow(f, 0.0);
    } else {
      textf("LCN %5d Free  LCN %5d Active -> Group: %d-%d User %d", f, c, h, G, u);
      logPiece(text_);
      if (f != c) showFreeRow(f, 0.0);
      showCallRow(c, 0, h, G, u, 0.0);
    }
    return;
  }
  if (G == 255 && u == 8191) {
    textf("LCN %5d Free  LCN %5d Idle (Ch %2d)", f, c, h);
    logPiece(text_);
    if (c >= 1) {
      const int s = RowTable::slotOf(c);
      if (rows.rowShown[s] != RowTable::kShownFree) {
        char line[64];
        std::snprintf(line, sizeof line, "%5d: Free (Ch %2d)                               ", c, h);
        writeRow(s, line, colors_.quiet);
      }
      rows.rowAge[s] = rows.activeRows + 8;
      rows.rowShown[s] = RowTable::kShownFree;
    } else {
      rows.stopAllAgeing();
    }
    if (f != 0 && f != c) showFreeRow(f, 0.0);
    return;
  }
  textf("(Unknown Multinet) C:%5d H:%d G:%3d F:%5d U:%d", c, h, G, f, u);
  logAndEvent();
}

}  // namespace ltr
