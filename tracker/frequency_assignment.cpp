// The channel record's own state machine: idle, data channel, CW Id, active
// call and hang time, with the timers that move a call between the last two.
#include <cstdio>
#include <cstring>

#include "tracker/frequency_assignment.h"
#include "tracker/channel_timers.h"
#include "tracker/freq_plan.h"

namespace ltr {

namespace {
constexpr int kCwFlag = 0, kDataFlag = 1;
}

void frequencyAssignment::initChannel(int index, std::uint16_t number, std::int16_t alias, const char* text,
                                      char planLetter, const FreqPlan& plan) {
  lcn = number;
  aliasLcn = alias;
  const std::string formatted = text == nullptr ? plan.formatFrequency(number, planLetter) : std::string();
  std::snprintf(tuning.frequencyText, sizeof tuning.frequencyText, "   %-8.8s", text != nullptr ? text : formatted.c_str());
  screenColumn = 1;
  screenRow = static_cast<std::uint16_t>(index + 6);
  state = kChannelIdle;
  redraw = 1;
  hit = 1;
  lastActivityTick = 0;
  primary = secondary = nullptr;
  tuning.clearTuneCommand();
  tuning.voiceChannel = -1;
  followed = 0;
  individualLimit = groupLimit = individualCount = groupCount = 0;
  callPhase = callType = ' ';
  slots.reset();
  priority = kIdlePriority;
  frequencyWritten = false;
}

void frequencyAssignment::blankChannel() {
  const std::int32_t wasActive = everActive;
  // Whatever slots the record still owns go with it; a record whose
  // contents moved away owns none.
  *this = frequencyAssignment();
  everActive = wasActive;
  redraw = 1;
}

void frequencyAssignment::clearCall() {
  if (state != kChannelIdle) {
    callPhase = callType = ' ';
    individualCount = groupCount = 0;
    slots.reset();
    state = kChannelIdle;
    primary = secondary = nullptr;
    redraw = 1;
    followed = 0;
    priority = kIdlePriority;
  }
  hit = 1;
}

void frequencyAssignment::noteActivity(std::uint32_t nowTicks) {
  if (state == kChannelHang) {
    state = kChannelActive;
    redraw = 1;
  }
  lastActivityTick = nowTicks;
  ++hits;
}

void frequencyAssignment::ageCall(std::uint32_t nowTicks, std::uint32_t delayTicks) {
  const std::uint32_t quiet = nowTicks - lastActivityTick;
  if (state == kChannelActive && quiet > callEndTicks) {
    if (delayTicks == 0) {
      clearCall();
    } else {
      state = kChannelHang;
      redraw = 1;
      lastActivityTick = nowTicks;
    }
  } else if (state == kChannelHang && quiet > delayTicks) {
    clearCall();
  }
}

void frequencyAssignment::endAtUnkey(std::uint32_t nowTicks, std::uint32_t delayTicks) {
  if (state != kChannelActive) return;
  // The frames just before the unkey were the call's activity all the same.
  if (hit != 0) ++hits;
  hit = 0;
  if (delayTicks == 0) {
    clearCall();
    return;
  }
  state = kChannelHang;
  redraw = 1;
  lastActivityTick = nowTicks;
}

bool frequencyAssignment::ageingDue(std::uint32_t nowTicks, std::uint32_t delayTicks) const {
  const std::uint32_t quiet = nowTicks - lastActivityTick;
  if (state == kChannelActive) return quiet > callEndTicks;
  return state == kChannelHang && quiet > delayTicks;
}

void frequencyAssignment::setCwId(int on) {
  if (tuning.frequencyText[kCwFlag] != 'c') {
    tuning.frequencyText[kCwFlag] = 'c';
    redraw = 1;
    followed = 0;
  }
  if (state == kChannelData || state == kChannelActive || state == kChannelHang || (state == kChannelCwId && on == 0))
    clearCall();
  if (on != 0) {
    redraw = 1;
    state = kChannelCwId;
  }
  hit = 1;
  priority = kNeverFollowed;
}

void frequencyAssignment::setDataChannel() {
  if (state == kChannelData) {
    hit = 1;
    return;
  }
  if (state != kChannelIdle) clearCall();
  tuning.frequencyText[kDataFlag] = 'd';
  state = kChannelData;
  hit = 1;
  redraw = 1;
  followed = 0;
}

bool frequencyAssignment::hasFrequency() const {
  bool digit = false, nonZero = false, point = false;
  for (int i = 3; i < ChannelTuning::kFrequencyTextSize && tuning.frequencyText[i] != '\0'; ++i) {
    const char c = tuning.frequencyText[i];
    if (c == ' ') continue;
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
      nonZero = nonZero || c != '0';
    } else {
      return false;
    }
  }
  return digit && nonZero;
}

bool frequencyAssignment::usageFlagged() const {
  for (int i = 0; i < 3; ++i)
    if (tuning.frequencyText[i] != ' ' && tuning.frequencyText[i] != '\0') return true;
  return false;
}

}  // namespace ltr
