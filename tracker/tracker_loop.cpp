#include "tracker/tracker_loop.h"

#include <cstdio>

#include "capture/edge_ring.h"
#include "console/console.h"
#include "console/plain_text.h"
#include "decode/decoder.h"
#include "tracker/tracker_switches.h"

namespace ltr {

namespace {

constexpr int kIndicatorRow = 1;
constexpr int kLockColumn = 52;
constexpr int kMessageRow = 43;

void writeMessage(int color, const std::string& text) {
  char line[80];
  std::snprintf(line, sizeof line, "%-79.79s", text.c_str());
  setTextColor(color);
  setTextPosition(kMessageRow, 1);
  outText(line);
}

}  // namespace

TrackerLoop::TrackerLoop(TrackerPlatform& platform, Decoder& decoder, TrackerParts& parts, TrackerClock& clock,
                         TrackerSwitches& switches, const ScreenColors& colors)
    : platform_(platform),
      lanes_(ownLanes_),
      ownRing_(true),
      parts_(parts),
      clock_(clock),
      switches_(switches),
      colors_(colors) {
  ownLanes_.add(platform.ring(), decoder);
}

TrackerLoop::TrackerLoop(TrackerPlatform& platform, DecoderLanes& lanes, TrackerParts& parts, TrackerClock& clock,
                         TrackerSwitches& switches, const ScreenColors& colors)
    : platform_(platform),
      lanes_(lanes),
      ownRing_(false),
      parts_(parts),
      clock_(clock),
      switches_(switches),
      colors_(colors) {}

void TrackerLoop::begin() {
  // Edges captured before the model exists belong to no site.
  if (ownRing_) platform_.ring().resetWriteIndex();
  lanes_.discardPending();
  clock_.nowSeconds = currentSeconds();
  lastPassTick_ = startTick_ = clock_.nowTicks = currentTick();
  // Those of the start-up are said again once the terminal is back.
  noticesShown_ = platform_.noticeCount();
}

TrackerExit TrackerLoop::run() {
  platform_.setReader(lanes_.readIndexes());
  TrackerExit how = TrackerExit::quit;
  for (;;) {
    pass();
    if (parts_.exitRequested() >= 0) break;
    if ((stopSignal_ = platform_.stopSignal()) != 0) {
      how = TrackerExit::signalled;
      break;
    }
    if (lanes_.empty() && platform_.inputEnded()) {
      how = TrackerExit::inputEnded;
      break;
    }
  }
  platform_.setReader(nullptr);
  platform_.setWakeAt(0);
  return how;
}

void TrackerLoop::pass() {
  clock_.nowSeconds = currentSeconds();
  drain();
  sayInputEnded();
  showWriteFailure();
  showNotice();
  clock_.nowTicks = currentTick();
  periodicUpdate();
  housekeeping();
  ++passCount_;
  showLockIndicator();
  if (cursorSaved_) setTextPosition(savedCursor_.row, savedCursor_.col);
  if (keyAvailable()) {
    parts_.readKeyAndDispatch();
    savedCursor_ = getTextPosition();
    cursorSaved_ = true;
  }
}

void TrackerLoop::drain() {
  lanes_.drain();
  if (!lanes_.empty()) return;
  const std::uint64_t wake = lanes_.settle(platform_.heardUntil());
  if (wake == wakeAt_) return;
  wakeAt_ = wake;
  platform_.setWakeAt(wake);
}

// Also when no pass landed in the update's tick (a slow pass): the update
// is then one tick late, never left out. Fast following also updates in the
// tick a call's ageing falls due (the end of a hang time, a call gone quiet).
void TrackerLoop::periodicUpdate() {
  TrunkSys* system = parts_.currentSystem();
  const std::uint32_t tick = clock_.nowTicks;
  const bool passedOne = tick / kTicksPerUpdate != lastPassTick_ / kTicksPerUpdate;
  lastPassTick_ = tick;
  if (system == nullptr || tick == startTick_) return;
  const bool due = switches_.fastFollow != 0 && system->callAgeingDue(tick);
  if (tick % kTicksPerUpdate != 0 && !passedOne && !due) return;
  parts_.followCalls(*system);
}

// Keyed to the time it stands for, not to a count of passes: a pass takes
// anything from microseconds to a tick here.
void TrackerLoop::housekeeping() {
  const std::uint32_t now = clock_.nowSeconds;
  if (housekept_ && now - lastHousekeeping_ < kHousekeepingSeconds) return;
  if (TrunkSys* system = parts_.currentSystem()) {
    system->channelTable().clearSightings();
    system->showBankLetters();
  }
  parts_.updateStatusLine();
  lastHousekeeping_ = now;
  housekept_ = true;
}

void TrackerLoop::showLockIndicator() {
  if (switches_.frameIndicator == 0 || passCount_ % kLockIndicatorPasses != 0) return;
  if (lanes_.frameState() == switches_.lockIndicator) return;
  switches_.lockIndicator = switches_.lockIndicator == 0 ? 1 : 0;
  setTextColor(colors_.normalColor);
  setTextPosition(kIndicatorRow, kLockColumn);
  outText(switches_.lockIndicator == 1 ? "@" : "_");
}

// Once, after the last of its samples has been decoded: the channels keep
// their calls until they age out, and the keys still work.
void TrackerLoop::sayInputEnded() {
  if (endSaid_ || !lanes_.empty()) return;
  const std::string name = platform_.endedInput();
  if (name.empty()) return;
  endSaid_ = true;
  writeMessage(colors_.activeColor, name + ": end of input.  q then q to leave");
}

void TrackerLoop::showWriteFailure() {
  const unsigned count = platform_.writeFailureCount();
  if (count == writeFailuresShown_) return;
  writeFailuresShown_ = count;
  const std::string newest = platform_.newestWriteFailure();
  if (!newest.empty()) writeMessage(colors_.errorColor, newest);
}

}  // namespace ltr

namespace ltr {

// Said on other threads too (a receiver's port, the MQTT client): shown
// here, on the loop's own, as they come.
void TrackerLoop::showNotice() {
  const unsigned count = platform_.noticeCount();
  if (count == noticesShown_) return;
  noticesShown_ = count;
  const std::string newest = platform_.newestNotice();
  if (!newest.empty()) writeMessage(colors_.warnColor, escapeControls(newest));
}

}  // namespace ltr
