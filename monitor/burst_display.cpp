#include "monitor/burst_display.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "console/console.h"
#include "decode/checked_burst.h"

namespace ltr {

namespace {

constexpr char kSpinner[4] = {'-', '/', '|', '\\'};
constexpr int kRowWidth = 50;
constexpr int kSummaryColumn = 61;

// The standard 24-character date text, with English names whatever the
// locale says.
void dateText(std::int64_t seconds, char (&out)[32]) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) {
    std::snprintf(out, sizeof out, "%s", "??? ??? ?? ??:??:?? ????");
    return;
  }
  std::snprintf(out, sizeof out, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[tm.tm_wday % 7],
                kMonths[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                tm.tm_year + 1900);
}

}  // namespace

BurstDisplay::BurstDisplay(DisplayColors colors, int screenRows) : colors_(colors), screenRows_(screenRows) {}

void BurstDisplay::logf(const char* format, ...) {
  if (log_ == nullptr) return;
  va_list ap;
  va_start(ap, format);
  std::vfprintf(log_, format, ap);
  va_end(ap);
}

void BurstDisplay::textf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text_, sizeof text_, format, ap);
  va_end(ap);
}

void BurstDisplay::logPiece(const char* text) { logf("%-30s", text); }
void BurstDisplay::logBadBurst() { logPiece(""); }
void BurstDisplay::logAndEvent() {
  logPiece(text_);
  showEvent(text_);
}

void BurstDisplay::writeRow(int slot, const char* text, int color) {
  const RowPosition p = RowTable::position(slot, screenRows_);
  // Padded with blanks or cut, so a shorter row wipes the longer one it replaces.
  char line[kRowWidth + 1];
  std::memset(line, ' ', kRowWidth);
  line[kRowWidth] = '\0';
  std::memcpy(line, text, std::min(std::strlen(text), static_cast<std::size_t>(kRowWidth)));
  setTextPosition(p.row, p.column);
  setTextColor(color & 0x1F);
  outText(line);
  setTextColor(colors_.normal & 0x1F);
}

void BurstDisplay::writeSummary(int row, const char* text) {
  setTextPosition(row, kSummaryColumn);
  consolePrintf("%s", text);
}

void BurstDisplay::writeLogHeader() {
  const std::int64_t now = seconds_ != nullptr ? seconds_(secondsContext_) : std::int64_t(std::time(nullptr));
  if (now == lastHeaderTime) return;
  char date[32];
  dateText(now, date);
  logf("========================\n%s           Quorvex Version %s\n========================\n", date,
       " 10-Nov-2004");
  lastHeaderTime = now;
}

void BurstDisplay::showFreeRow(int c, double freq) {
  if (c < 1) {
    rows.stopAllAgeing();
    return;
  }
  const int s = RowTable::slotOf(c);
  if (rows.rowShown[s] != RowTable::kShownFree || rows.rowFreq[s] != freq) {
    char text[80];
    if (summary.bandIndex != -1 && freq > 0.0)
      std::snprintf(text, sizeof text, "%5d: Free                            %.5f  ", c, freq);
    else
      std::snprintf(text, sizeof text, "%5d: Free                                       ", c);
    writeRow(s, text, colors_.quiet);
  }
  rows.rowAge[s] = rows.activeRows + 8;
  rows.rowShown[s] = RowTable::kShownFree;
  rows.rowFreq[s] = freq;
}

void BurstDisplay::showCallRow(int c, int area, int home, int group, int rid, double freq) {
  const int s = RowTable::slotOf(c);
  const int shownGroup = static_cast<int>(static_cast<std::uint16_t>(group));
  if (rows.rowShown[s] != shownGroup || rows.rowRid[s] != rid || rows.rowFreq[s] != freq) {
    char call[64];
    if (rid == -1)
      std::snprintf(call, sizeof call, "%5d: %1d-%d-%d", c, area, home, group);
    else if (rid < 4096)
      std::snprintf(call, sizeof call, "%5d: %1d-%d-%d  RID:%-5d", c, area, home, group, rid);
    else
      std::snprintf(call, sizeof call, "%5d: %1d-%d-%d  RID:%03d-%-5d", c, area, home, group, rid / 4096,
                    rid % 4096);
    char text[96];
    if (summary.bandIndex != -1 && freq > 0.0)
      std::snprintf(text, sizeof text, "%-38s %.5f  ", call, freq);
    else
      std::snprintf(text, sizeof text, "%-38s            ", call);
    writeRow(s, text, colors_.active);
  }
  rows.rowShown[s] = shownGroup;
  rows.rowRid[s] = rid;
  rows.rowFreq[s] = freq;
  rows.rowAge[s] = rows.activeRows + 8;
}

void BurstDisplay::showEvent(const char* text) {
  const TextWindow saved = getTextWindow();
  setTextWindow(33, 1, 42, 60);
  setTextPosition(10, 1);
  setTextColor(colors_.normal & 0x1F);
  outText(text);
  outText("\n");
  setTextWindow(saved);
  setTextColor(colors_.normal & 0x1F);
}

void BurstDisplay::handleDisplayFrame(const CheckedBurst& checked) {
  spinnerIndex = (spinnerIndex + 1) % 4;
  setTextPosition(1, 75);
  putChar(kSpinner[spinnerIndex]);
  writeLogHeader();
  const LtrBurst& burst = checked.burst;
  const auto kind = static_cast<std::size_t>(checked.format) - 1;
  if (kind < 3) ++(checked.good ? tally.decoded : tally.rejected)[kind];
  switch (checked.format) {
    case FrameFormat::regular:
      logf("%08llx ", static_cast<unsigned long long>(burst.raw));
      if (burst.crcError != 0)
        logf("*badcrc ");
      else if (burst.crcInverted != 0)
        logf("*revcrc ");
      showRegular(burst);
      break;
    case FrameFormat::multiNet:
      logf("%015llx ", static_cast<unsigned long long>(checked.frameWord >> 5));
      if (checked.good) {
        logf("Multinet -> %015llx ", static_cast<unsigned long long>(checked.descrambledWord >> 5));
        showMultiNet(burst);
      } else if (burst.parityError != 0) {
        logf("Multinet *badpar (%04x) ", static_cast<unsigned>(burst.crcError));
      } else if (burst.crcError != 0) {
        logf("Multinet *badcrc (%04x) ", static_cast<unsigned>(burst.crcError));
      }
      break;
    case FrameFormat::passport:
      logf("%015llx Passport ", static_cast<unsigned long long>(checked.frameWord >> 4));
      if (burst.parityError != 0)
        logf("*badpar (%04x) ", static_cast<unsigned>(burst.crcError));
      else if (burst.crcError != 0)
        logf("*badcrc (%04x) ", static_cast<unsigned>(burst.crcError));
      showPassport(burst);
      break;
  }
  logf("\n");
}

}  // namespace ltr
