// The alert tone of a marked ID: a long high tone for the call's group, a
// short low one for its radio, and at least six seconds between two tones.
#include "console/colors.h"
#include "console/console.h"
#include "tracker/channel_timers.h"
#include "tracker/trunk_sys.h"

namespace ltr {

namespace {
constexpr int kGroupToneHz = 1500, kRadioToneHz = 600;
constexpr std::uint32_t kToneLockSeconds = 5;
}  // namespace

void TrunkSys::alertFor(const frequencyAssignment& a) {
  if (a.state != kChannelActive || toneLock_ || toneOn_) return;
  int hz = 0;
  if (designationBeeps(a.shownColor)) {
    beepTicks = ticksPerSecond / 2;
    hz = kGroupToneHz;
  } else if (designationBeeps(a.secondaryColor)) {
    beepTicks = ticksPerSecond / 6;
    hz = kRadioToneHz;
  } else {
    return;
  }
  alertTone(hz);
  beepStartTick = settings_.clock.nowTicks;
  beepSince = settings_.clock.nowSeconds;
  toneOn_ = toneLock_ = true;
}

void TrunkSys::ageAlertTone() {
  const TrackerClock& clock = settings_.clock;
  if (toneLock_ && clock.nowSeconds - beepSince > kToneLockSeconds) {
    beepSince = 0;
    toneLock_ = false;
  }
  // The terminal's bell stops by itself; what ends here is the tone's time.
  if (toneOn_ && clock.nowTicks - beepStartTick > beepTicks) {
    beepStartTick = 0;
    toneOn_ = false;
  }
}

}  // namespace ltr
