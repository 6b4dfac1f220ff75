// The tracker's main loop: each pass reads the clock, drains the edges the
// slicer stored (which runs the decoder and the burst handlers), runs the
// model's periodic update, the housekeeping and the lock indicator, and
// hands at most one key to the menus. Nothing in a pass waits.
#pragma once

#include <cstdint>
#include <string>

#include "console/colors.h"
#include "decode/decoder_lanes.h"
#include "console/console.h"
#include "tracker/tracker_switches.h"
#include "tracker/trunk_sys.h"

namespace ltr {

class Decoder;
class EdgeRing;

// What the loop needs from the platform: the ring the capture fills, the
// clocks, and the end of a fast-pace input.
class TrackerPlatform {
 public:
  virtual ~TrackerPlatform() = default;
  virtual EdgeRing& ring() = 0;
  virtual std::uint64_t milliseconds() = 0;
  // The clock in timer counts up to which the inputs' changes are all in
  // (a line is known to be still only so far).
  virtual std::uint64_t heardUntil() { return milliseconds() * 1193182 / 1000; }
  // The loop wants a pass at these counts (0: none) even with no edge.
  virtual void setWakeAt(std::uint64_t counts) { (void)counts; }
  virtual std::int64_t calendarSeconds() = 0;
  // Fast pace only: every file input has delivered its last change.
  virtual bool inputEnded() = 0;
  // A termination signal asked the program to end (its number), or 0.
  virtual int stopSignal() { return 0; }
  // The loop's index into each lane's ring while it runs (lane order),
  // nullptr after: the platform's key wait does not sleep while samples
  // wait behind it.
  virtual void setReader(const std::uint32_t* readIndex) { (void)readIndex; }
  // Real pace: the name of a file input that has ended, or empty.
  virtual std::string endedInput() { return {}; }
  // How many outputs have failed to write so far, and the newest's text.
  virtual unsigned writeFailureCount() { return 0; }
  virtual std::string newestWriteFailure() { return {}; }
  // How many notices (a connection lost or back) have been said, and the
  // newest's text.
  virtual unsigned noticeCount() { return 0; }
  virtual std::string newestNotice() { return {}; }
};

// The parts of the tracker a pass drives: the site model, call following,
// the status line and the menus.
class TrackerParts {
 public:
  virtual ~TrackerParts() = default;
  virtual TrunkSys* currentSystem() = 0;
  // The model's update: the alert tone aged, then selectCall in search
  // mode or followHold in hold mode.
  virtual void followCalls(TrunkSys& system) = 0;
  virtual void updateStatusLine() = 0;
  virtual void readKeyAndDispatch() = 0;
  // A key asked the program to end: its exit code; -1 while running.
  virtual int exitRequested() const = 0;
};

enum class TrackerExit { quit, inputEnded, signalled };

class TrackerLoop {
 public:
  static constexpr std::uint32_t kTickMs = 143;
  static constexpr std::uint32_t kTicksPerUpdate = 16;
  // The housekeeping clears the sightings of unknown channel numbers: a
  // number must be heard two or three times within this span to be learned.
  static constexpr std::uint32_t kHousekeepingSeconds = 5;
  static constexpr std::uint32_t kLockIndicatorPasses = 8;

  // One lane: the platform's ring and `decoder`.
  TrackerLoop(TrackerPlatform& platform, Decoder& decoder, TrackerParts& parts, TrackerClock& clock,
              TrackerSwitches& switches, const ScreenColors& colors);
  // Every channel of a site input, each ring with its own decoder.
  TrackerLoop(TrackerPlatform& platform, DecoderLanes& lanes, TrackerParts& parts, TrackerClock& clock,
              TrackerSwitches& switches, const ScreenColors& colors);
  TrackerLoop(const TrackerLoop&) = delete;
  TrackerLoop& operator=(const TrackerLoop&) = delete;

  // Drops what the ring held before now and starts the tick count.
  void begin();
  // Passes until a key, the end of a fast-pace input or a signal ends it. A
  // real-pace input that ends is said on the message row and the passes go
  // on, so the screen stays and the user leaves with the quit keys.
  TrackerExit run();
  void pass();

  std::uint16_t passCount() const { return passCount_; }
  std::uint32_t startTick() const { return startTick_; }
  int lockIndicator() const { return switches_.lockIndicator; }
  int stopSignal() const { return stopSignal_; }
  std::uint32_t readIndex() const { return lanes_.readIndexes()[0]; }

 private:
  void drain();
  void periodicUpdate();
  void housekeeping();
  void showLockIndicator();
  void sayInputEnded();
  void showWriteFailure();
  void showNotice();
  std::uint32_t currentTick() { return static_cast<std::uint32_t>(platform_.milliseconds() / kTickMs); }
  std::uint32_t currentSeconds() { return static_cast<std::uint32_t>(platform_.calendarSeconds()); }

  TrackerPlatform& platform_;
  DecoderLanes ownLanes_;
  DecoderLanes& lanes_;
  const bool ownRing_;  // the platform's ring, which begin() may reset
  TrackerParts& parts_;
  TrackerClock& clock_;
  TrackerSwitches& switches_;
  ScreenColors colors_;
  std::uint32_t startTick_ = 0;
  std::uint16_t passCount_ = 0;
  std::uint32_t lastPassTick_ = 0;
  std::uint64_t wakeAt_ = 0;
  std::uint32_t lastHousekeeping_ = 0;
  bool housekept_ = false;
  TextPosition savedCursor_{};
  bool cursorSaved_ = false;
  int stopSignal_ = 0;
  bool endSaid_ = false;
  unsigned writeFailuresShown_ = 0;
  unsigned noticesShown_ = 0;
};

}  // namespace ltr
