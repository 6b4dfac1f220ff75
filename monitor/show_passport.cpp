// Passport bursts: DCC, LCN, site, ID, message type and free LCN. LCNs
// 1..1791 are channels, 1792/1793 carry site information, 2047 an unkey;
// frequencies follow once a site-information message named the band.
#include "console/console.h"
#include "decode/decoder.h"
#include "monitor/band_table.h"
#include "monitor/burst_display.h"

namespace ltr {

namespace {
constexpr int kNoChannelAvailable = 2042;
}  // namespace

void BurstDisplay::showPassport(const LtrBurst& b) {
  summary.areaHistory = 0;
  if (!b.good()) {
    logBadBurst();
    return;
  }
  if (radioIdChannel != -1 && rows.rowAge[RowTable::slotOf(radioIdChannel)] == 0) {
    radioIdChannel = -1;
    lastRid = -1;
  }
  if (summary.shownArea != b.area || summary.summaryHold == 0) {
    summary.shownArea = b.area;
    char line[24];
    std::snprintf(line, sizeof line, "DCC  %d ", b.area);
    writeSummary(10, line);
    summary.summaryHold = 3;
  }
  const int c = b.channel;
  if (c >= 1 && c <= 1791) {
    passportChannel(b);
  } else if (c == 1792 || c == 1793) {
    passportSiteInfo(b);
  } else if (c == 2047) {
    if (b.messageType == 1) {
      textf(" DCC:%d LCN %4d Unkey -> %d-%d", b.area, b.free, b.site, b.group);
      logAndEvent();
      showFreeRow(b.free, 0.0);
      lastRid = -1;
      radioIdChannel = -1;
    } else {
      textf(" DCC:%d (Unknown Type %d) C:%4d S:%d G:%d F:%4d", b.area, b.messageType, c, b.site, b.group,
            b.free);
      logAndEvent();
    }
  } else {
    textf(" DCC:%d (Unknown LCN %4d) T:%d S:%d G:%d F:%4d", b.area, c, b.messageType, b.site, b.group,
          b.free);
    logAndEvent();
  }
}

void BurstDisplay::passportChannel(const LtrBurst& b) {
  const int d = b.area, c = b.channel, f = b.free, t = b.messageType, n = b.site, i = b.group;
  const bool bandKnown = summary.bandIndex != -1;
  char freeText[32];
  double freeFreq = 0.0;
  if (f == kNoChannelAvailable) {
    std::snprintf(freeText, sizeof freeText, "No Chan Avail  ");
  } else if (f == 0) {
    std::snprintf(freeText, sizeof freeText, "All Chan Busy  ");
  } else if (bandKnown) {
    freeFreq = bandFrequency(summary.bandIndex, f);
    std::snprintf(freeText, sizeof freeText, "%.5f Free", freeFreq);
  } else {
    std::snprintf(freeText, sizeof freeText, "LCN %4d  Free", f);
  }
  char channelText[32];
  double channelFreq = 0.0;
  if (bandKnown) {
    channelFreq = bandFrequency(summary.bandIndex, c);
    std::snprintf(channelText, sizeof channelText, "%.5f", channelFreq);
  } else {
    std::snprintf(channelText, sizeof channelText, "LCN %4d ", c);
  }
  const int freeValue = f == kNoChannelAvailable ? -1 : f;

  const char* label = nullptr;
  switch (t) {
    case 0: case 2: case 4: case 9: {
      textf(" DCC:%d %s  %s Active(%02d) -> %d-%d", d, freeText, channelText, t, n, i);
      logPiece(text_);
      const int rid = c == radioIdChannel ? lastRid : -1;
      if (freeValue != c) showFreeRow(freeValue, freeFreq);
      showCallRow(c, d, n, i, rid, channelFreq);
      return;
    }
    case 1: label = "ACK"; break;
    case 3: label = "Home Ch"; break;
    case 5: label = "Page?"; break;
    case 6: label = "Radio ID"; break;
    case 11: label = "Register"; break;
    default:
      textf(" DCC:%d %s  %s (Type %d) -> %d-%d", d, freeText, channelText, t, n, i);
      logAndEvent();
      return;
  }
  textf(" DCC:%d %s  %s %s -> %d-%d", d, freeText, channelText, label, n, i);
  logPiece(text_);
  if (t == 6) {
    lastRid = n * 4096 + i;
    radioIdChannel = c;
  } else {
    showEvent(text_);
  }
  showFreeRow(freeValue, freeFreq);
}

void BurstDisplay::passportSiteInfo(const LtrBurst& b) {
  const int d = b.area, c = b.channel, f = b.free, t = b.messageType, n = b.site, i = b.group;
  if (t != 1) {
    textf(" DCC:%d (Unknown Type %d) C:%4d S:%d G:%d F:%4d", d, t, c, n, i, f);
    logAndEvent();
    return;
  }
  summary.bandIndex = i & 0xF;
  const int neighbour = (i >> 8) & 0xF;
  char neighbourText[32];
  if (f == 0)
    std::snprintf(neighbourText, sizeof neighbourText, "None");
  else
    std::snprintf(neighbourText, sizeof neighbourText, "%.5f", bandFrequency(neighbour, f));
  const int network = (i >> 4) & 7;
  textf(" DCC:%d %-6s N:%d S:%-3d %c%c Nbr-> %-6s N:%d %c %s", d,
        kPassportBands[static_cast<unsigned>(summary.bandIndex)].bandName, network, n,
        (i & 0x80) ? 'R' : ' ', c == 1792 ? 'B' : 'I',
        kPassportBands[static_cast<unsigned>(neighbour)].bandName, (i >> 12) & 7,
        (i & 0x8000) ? 'U' : ' ', neighbourText);
  logAndEvent();
  if (summary.shownSite == n && summary.summaryHold != 0) return;
  summary.shownSite = n;
  summary.shownNetwork = network;
  char line[32];
  std::snprintf(line, sizeof line, "Network %d", network);
  writeSummary(11, line);
  std::snprintf(line, sizeof line, "Site %3d (0x%02x)", n, n);
  writeSummary(12, line);
  summary.summaryHold = 3;
}

}  // namespace ltr
