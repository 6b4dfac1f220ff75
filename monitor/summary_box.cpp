// The once-a-second site summary at column 61: a site is named only after
// a second with enough good frames, and the box expires three seconds after
// the last such second, sending the framer back to hunting.
#include <cstdio>

#include "console/console.h"
#include "decode/decoder.h"
#include "monitor/monitor_loop.h"
#include "protocol/regular.h"

namespace ltr {

namespace {

constexpr const char* kBlank = "                   ";  // 19 spaces
constexpr int kSummaryRows[5] = {9, 10, 11, 12, 14};

struct SummaryLines {
  char line[5][40];
  void set(int i, const char* text) { std::snprintf(line[i], sizeof line[i], "%s", text); }
  void blank() {
    for (int i = 0; i < 5; ++i) set(i, kBlank);
  }
};

void passportNetworkAndSite(const SiteSummary& s, SummaryLines& out) {
  if (s.shownNetwork != -1) std::snprintf(out.line[2], sizeof out.line[2], "Network %d         ", s.shownNetwork);
  if (s.shownSite != -1)
    std::snprintf(out.line[3], sizeof out.line[3], "Site %3d (0x%02x)", s.shownSite, s.shownSite);
}

// False when no row of the verdict table applies this second.
bool verdict(int state, unsigned n, int length, const SiteSummary& s, std::uint64_t dataXor, unsigned crcXor,
             SummaryLines& out) {
  out.blank();
  const auto xorLow = static_cast<unsigned long>(dataXor & 0xFFFFFFFFu);
  if (state == 0 && (n == 1 || n == 2)) {
    if (length == 40) {
      out.set(0, "Regular LTR Burst  ");
      std::snprintf(out.line[1], sizeof out.line[1], "Area %d ", s.shownArea);
    } else if (length == 67) {
      out.set(0, "Multinet LTR Burst ");
      std::snprintf(out.line[2], sizeof out.line[2], "Data XOR %08lx     ", xorLow);
      std::snprintf(out.line[3], sizeof out.line[3], "CRC  XOR %02x      ", crcXor);
    } else if (length == 68) {
      out.set(0, "Passport LTR Burst ");
      std::snprintf(out.line[1], sizeof out.line[1], "DCC  %d ", s.shownArea);
      passportNetworkAndSite(s, out);
    } else {
      return false;
    }
    return true;
  }
  if (state == 1 && n > 5) {
    out.set(0, ltrNetAreaPattern(s.areaHistory) ? "LTR-Net LTR        " : "Regular LTR        ");
    std::snprintf(out.line[1], sizeof out.line[1], "Area %d             ", s.shownArea);
    return true;
  }
  if (state == 2 && n > 2) {
    out.set(0, "Multinet LTR       ");
    std::snprintf(out.line[2], sizeof out.line[2], "Data XOR %08lx  ", xorLow);
    std::snprintf(out.line[3], sizeof out.line[3], "CRC  XOR %02x        ", crcXor);
    return true;
  }
  if (state == 3 && n > 2) {
    out.set(0, "Passport LTR       ");
    std::snprintf(out.line[1], sizeof out.line[1], "DCC  %d ", s.shownArea);
    passportNetworkAndSite(s, out);
    return true;
  }
  return false;
}

void writeLines(BurstDisplay& display, const SummaryLines& lines) {
  for (int i = 0; i < 5; ++i) display.writeSummary(kSummaryRows[i], lines.line[i]);
}

}  // namespace

void MonitorLoop::runSummary() {
  SiteSummary& s = display_.summary;
  SummaryLines lines;
  setTextColor(colors_.normal & 0x1F);
  // Of several channels, the one with the most good frames speaks for the site.
  std::size_t best = 0;
  for (std::size_t i = 1; i < lanes_.size(); ++i)
    if (lanes_.decoder(i).recentGoodFrames() > lanes_.decoder(best).recentGoodFrames()) best = i;
  Decoder& d = lanes_.decoder(best);
  if (verdict(d.frameState(), d.recentGoodFrames(), d.frameLength(), s, d.dataXor(), d.crcXor(), lines)) {
    writeLines(display_, lines);
    s.summaryHold = 3;
  }
  for (std::size_t i = 0; i < lanes_.size(); ++i) lanes_.decoder(i).clearRecentGoodFrames();
  if (s.summaryHold != 0 && --s.summaryHold == 0) blankSummary();
}

void MonitorLoop::blankSummary() {
  SummaryLines lines;
  lines.blank();
  writeLines(display_, lines);
  lanes_.resetToHunting();
  SiteSummary& s = display_.summary;
  s.shownSite = s.shownNetwork = s.bandIndex = -1;
}

}  // namespace ltr
