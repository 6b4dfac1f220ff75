// What the burst monitor does with every checked burst the decoder hands
// over: write one log line and show it as a channel row, an event or a
// summary line. Rows fade by the ageing pass of the monitor loop.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "monitor/row_table.h"
#include "monitor/site_summary.h"

namespace ltr {

struct CheckedBurst;
struct LtrBurst;
enum class PassportKind;

// Bursts handed over since start, by format (regular, Multi-Net, Passport).
struct BurstTally {
  std::uint64_t decoded[3] = {};
  std::uint64_t rejected[3] = {};
};

struct DisplayColors {
  int quiet = 2;
  int normal = 7;
  int active = 10;
};

class BurstDisplay {
 public:
  using SecondsSource = std::int64_t (*)(void* context);

  BurstDisplay(DisplayColors colors, int screenRows);

  void setLog(std::FILE* log) { log_ = log; }
  void setCalendar(SecondsSource source, void* context) {
    seconds_ = source;
    secondsContext_ = context;
  }

  // The decoder's burst handler.
  void handleDisplayFrame(const CheckedBurst& checked);

  void showRegular(const LtrBurst& burst);
  void showMultiNet(const LtrBurst& burst);
  void showPassport(const LtrBurst& burst);

  void showFreeRow(int channel, double freq);
  void showCallRow(int channel, int area, int home, int group, int rid, double freq);
  void showEvent(const char* text);
  void writeLogHeader();
  void initRows() { rows.initRows(); }

  // Writes text (cut to its width) at a slot's row in the given colour.
  void writeRow(int slot, const char* text, int color);
  void writeSummary(int row, const char* text);

  RowTable rows;
  SiteSummary summary;
  BurstTally tally;
  int radioIdChannel = -1;
  int lastRid = -1;
  int spinnerIndex = 0;
  std::int64_t lastHeaderTime = 0;

 private:
  void logPiece(const char* text);
  void logBadBurst();
  void logf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void textf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void logAndEvent();
  void showIdleRow(int channel, int home);
  void showPassportChannel(const LtrBurst& b, PassportKind kind);
  void showSiteInfo(const LtrBurst& b);

  DisplayColors colors_;
  int screenRows_;
  std::FILE* log_ = nullptr;
  SecondsSource seconds_ = nullptr;
  void* secondsContext_ = nullptr;
  char text_[160] = {};
};

}  // namespace ltr
