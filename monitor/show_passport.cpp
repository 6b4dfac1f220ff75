// Passport bursts on the monitor's screen and log; frequencies follow once
// a site-information message named the band.
#include <cstdio>

#include "monitor/burst_display.h"
#include "protocol/passport.h"
#include "protocol/passport_bands.h"

namespace ltr {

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
  const PassportKind kind = passportKind(b);
  switch (kind) {
    case PassportKind::siteInfo:
      showSiteInfo(b);
      return;
    case PassportKind::otherSiteInfo:
    case PassportKind::otherUnkey:
      textf(" DCC:%d (Unknown Type %d) C:%4d S:%d G:%d F:%4d", b.area, b.messageType, b.channel, b.site,
            b.group, b.free);
      logAndEvent();
      return;
    case PassportKind::unkey:
      textf(" DCC:%d LCN %4d Unkey -> %d-%d", b.area, b.free, b.site, b.group);
      logAndEvent();
      showFreeRow(b.free, 0.0);
      lastRid = -1;
      radioIdChannel = -1;
      return;
    case PassportKind::unknownLcn:
      textf(" DCC:%d (Unknown LCN %4d) T:%d S:%d G:%d F:%4d", b.area, b.channel, b.messageType, b.site,
            b.group, b.free);
      logAndEvent();
      return;
    default:
      showPassportChannel(b, kind);
      return;
  }
}

void BurstDisplay::showPassportChannel(const LtrBurst& b, PassportKind kind) {
  const int d = b.area, c = b.channel, f = b.free, t = b.messageType, n = b.site, i = b.group;
  const bool bandKnown = summary.bandIndex != -1;
  char freeText[32];
  double freeFreq = 0.0;
  if (f == kPassportNoChannelLcn) {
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
  const int freeValue = passportFreeChannel(f);

  const char* label = nullptr;
  switch (kind) {
    case PassportKind::call: {
      textf(" DCC:%d %s  %s Active(%02d) -> %d-%d", d, freeText, channelText, t, n, i);
      logPiece(text_);
      const int rid = c == radioIdChannel ? lastRid : -1;
      if (freeValue != c) showFreeRow(freeValue, freeFreq);
      showCallRow(c, d, n, i, rid, channelFreq);
      return;
    }
    case PassportKind::ack: label = "ACK"; break;
    case PassportKind::homeChannel: label = "Home Ch"; break;
    case PassportKind::page: label = "Page?"; break;
    case PassportKind::radioId: label = "Radio ID"; break;
    case PassportKind::registration: label = "Register"; break;
    default:
      textf(" DCC:%d %s  %s (Type %d) -> %d-%d", d, freeText, channelText, t, n, i);
      logAndEvent();
      return;
  }
  textf(" DCC:%d %s  %s %s -> %d-%d", d, freeText, channelText, label, n, i);
  logPiece(text_);
  if (kind == PassportKind::radioId) {
    lastRid = n * 4096 + i;
    radioIdChannel = c;
  } else {
    showEvent(text_);
  }
  showFreeRow(freeValue, freeFreq);
}

void BurstDisplay::showSiteInfo(const LtrBurst& b) {
  const PassportSiteInfo info = passportSiteInfo(b);
  const int n = b.site;
  summary.bandIndex = info.band;
  char neighbourText[32];
  if (b.free == 0)
    std::snprintf(neighbourText, sizeof neighbourText, "None");
  else
    std::snprintf(neighbourText, sizeof neighbourText, "%.5f", bandFrequency(info.neighbourBand, b.free));
  textf(" DCC:%d %-6s N:%d S:%-3d %c%c Nbr-> %-6s N:%d %c %s", b.area, bandName(info.band), info.network, n,
        info.rFlag ? 'R' : ' ', b.channel == kPassportSiteLcn ? 'B' : 'I', bandName(info.neighbourBand),
        info.neighbourNetwork, info.uFlag ? 'U' : ' ', neighbourText);
  logAndEvent();
  if (summary.shownSite == n && summary.summaryHold != 0) return;
  summary.shownSite = n;
  summary.shownNetwork = info.network;
  char line[32];
  std::snprintf(line, sizeof line, "Network %d", info.network);
  writeSummary(11, line);
  std::snprintf(line, sizeof line, "Site %3d (0x%02x)", n, n);
  writeSummary(12, line);
  summary.summaryHold = 3;
}

}  // namespace ltr
