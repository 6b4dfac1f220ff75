// The burst monitor's main loop: open the log, see that edges arrive, then
// one sample per turn, ageing rows every tick and naming the site once a
// second. Space or Esc ends it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "decode/decoder_lanes.h"
#include "monitor/burst_display.h"

namespace ltr {

class EdgeRing;
class Decoder;

// What the loop needs from the platform: the edge ring the capture fills,
// the millisecond clock and the end of a fast-pace input.
class MonitorPlatform {
 public:
  virtual ~MonitorPlatform() = default;
  virtual EdgeRing& ring() = 0;
  virtual std::uint32_t milliseconds() = 0;
  // The clock in timer counts up to which the inputs' changes are all in
  // (a line is known to be still only so far).
  virtual std::uint64_t heardUntil() { return std::uint64_t{milliseconds()} * 1193182 / 1000; }
  // The loop wants a pass at these counts (0: none) even with no edge.
  virtual void setWakeAt(std::uint64_t counts) { (void)counts; }
  virtual std::int64_t calendarSeconds() = 0;
  // Fast pace only: every file input has delivered its last change.
  virtual bool inputEnded() = 0;
  // A termination signal asked the program to end (its number), or 0.
  virtual int stopSignal() { return 0; }
  // The loop's index into the ring while it runs, nullptr after: the
  // platform's key wait does not sleep while samples wait behind it.
  virtual void setReader(const std::uint32_t* readIndex) { (void)readIndex; }
  // Real pace: the name of a file input that has ended, or empty.
  virtual std::string endedInput() { return {}; }
};

inline constexpr const char* kMonitorLogName = "quorvex.txt";

enum class MonitorExit { quit, noData, logFailed, signalled };

class MonitorLoop {
 public:
  static constexpr int kTickMs = 143;
  static constexpr int kTicksPerSummary = 7;

  // One lane: the platform's ring and `decoder`.
  MonitorLoop(MonitorPlatform& platform, Decoder& decoder, DisplayColors colors, int screenRows);
  // Every channel of a site input, each ring with its own decoder.
  MonitorLoop(MonitorPlatform& platform, DecoderLanes& lanes, DisplayColors colors, int screenRows);
  MonitorLoop(const MonitorLoop&) = delete;
  MonitorLoop& operator=(const MonitorLoop&) = delete;

  // Runs until a way out; the caller ends the program with the code.
  MonitorExit run(const char* logName = kMonitorLogName);

  // Closes the log (writing its buffer) and leaves the cursor below the rows.
  void monitorShutdownHook();

  // What the user reads once the terminal is back: time run, bursts by
  // protocol, where the log is. Nothing unless the main loop was reached.
  void printFarewell(std::FILE* out) const;

  // One second's verdict on the site; public for the tests.
  void runSummary();
  void ageRows();
  void drawStartScreen();
  void turn();

  BurstDisplay& display() { return display_; }
  bool exitRequested() const { return exitRequested_; }
  // Real pace: the input ended and the screen is held as it was.
  bool heldAtEnd() const { return heldAtEnd_; }
  int stopSignal() const { return stopSignal_; }

 private:
  bool openLog(const char* name);
  bool refuseLogInUse(const char* name, pid_t holder);
  bool waitForData();
  std::uint32_t currentTick() { return platform_.milliseconds() / kTickMs; }
  void handleKey();
  void runTicks();
  void settleStillLine();
  void blankSummary();
  void holdIfInputEnded();
  void showWriteFailure();
  void showNotice();

  std::uint32_t edgesSoFar() const;

  MonitorPlatform& platform_;
  DecoderLanes ownLanes_;
  DecoderLanes& lanes_;
  DisplayColors colors_;
  BurstDisplay display_;
  std::FILE* logFile_ = nullptr;
  char logBuffer_[5120] = {};
  std::uint32_t tick_ = 0;
  std::uint32_t lastTick_ = 0;
  std::uint64_t wakeAt_ = 0;
  std::uint32_t startMs_ = 0;
  std::uint32_t lastMs_ = 0;
  bool looping_ = false;
  bool heldAtEnd_ = false;
  std::string logName_;
  std::string logPath_;
  unsigned writeFailuresShown_ = 0;
  unsigned noticesShown_ = 0;
  bool logBackedUp_ = false;
  int screenRows_;
  bool exitRequested_ = false;
  int stopSignal_ = 0;
};

}  // namespace ltr
