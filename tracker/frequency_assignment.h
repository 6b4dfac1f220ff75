// One channel of a site: its state, timers, call and display fields, and the
// part a receiver reads (its tuning), which the receiver is handed by itself.
#pragma once

#include <cstdint>
#include <memory>

#include "scanner/channel_tuning.h"

namespace ltr {

class designation;
class FreqPlan;
class CallRules;
struct ChannelLook;

enum ChannelState : std::uint8_t {
  kChannelIdle = 0,
  kChannelData = 1,
  kChannelCwId = 2,
  kChannelActive = 3,
  kChannelHang = 4,
};

struct frequencyAssignment {
  static constexpr std::uint8_t kIdlePriority = 99;
  static constexpr std::uint8_t kNeverFollowed = 100;

  frequencyAssignment() = default;
  frequencyAssignment(frequencyAssignment&&) = default;
  frequencyAssignment& operator=(frequencyAssignment&&) = default;
  virtual ~frequencyAssignment() = default;

  std::int32_t individualLimit = 0;
  std::int32_t groupLimit = 0;
  std::int32_t individualCount = 0;
  std::int32_t groupCount = 0;
  char callPhase = ' ';
  char callType = ' ';
  std::int32_t everActive = 0;
  std::unique_ptr<designation*[]> slots;
  designation* secondary = nullptr;
  designation* primary = nullptr;
  std::uint32_t lastActivityTick = 0;
  std::int32_t hit = 0;
  std::int32_t redraw = 0;
  std::uint16_t screenColumn = 0;
  std::uint16_t screenRow = 0;
  std::uint16_t serviceCode = 0;
  std::uint16_t lcn = 0;
  std::int16_t aliasLcn = 0;
  std::uint8_t priority = 0;
  std::uint8_t state = kChannelIdle;
  std::int32_t followed = 0;
  std::uint16_t primaryColor = 0;
  std::uint16_t secondaryColor = 0;
  std::uint16_t shownColor = 0;
  std::uint32_t hits = 0;
  // The site's file gave this channel a frequency: its line is the user's,
  // kept by every save whether or not the channel has carried anything.
  bool frequencyWritten = false;
  ChannelTuning tuning;

  // Channel operations (frequency_assignment.cpp). Ticks count 143 ms.
  void initChannel(int index, std::uint16_t number, std::int16_t alias, const char* text, char planLetter,
                   const FreqPlan& plan);
  void blankChannel();
  void clearCall();
  void noteActivity(std::uint32_t nowTicks);
  void ageCall(std::uint32_t nowTicks, std::uint32_t delayTicks);
  // Fast following: the call's own unkey ends it now, into its hang time
  // when there is one. Only an active call ends so.
  void endAtUnkey(std::uint32_t nowTicks, std::uint32_t delayTicks);
  // Ageing would move the call on at nowTicks (activity noted or not).
  bool ageingDue(std::uint32_t nowTicks, std::uint32_t delayTicks) const;
  void setCwId(int on);
  void setDataChannel();
  bool usageFlagged() const;
  // The frequency text is a frequency, not the channel number shown in its place.
  bool hasFrequency() const;
  // Redraws the channel's line (channel_line.cpp) and clears redraw.
  void drawLine(const ChannelLook& look);
  void drawCallFields(const ChannelLook& look) const;
  // The receiver's mark beside the frequency: '*' where it is tuned, ' ' to
  // take it off; `row` is where the line sat when the mark was drawn.
  void drawTuningMark(char mark, int color, std::uint16_t row) const;
  void drawTuningMark(char mark, int color) const { drawTuningMark(mark, color, screenRow); }

  // A call's participants (channel_call.cpp).
  void setmaxtype(char type, designation* group, designation* radio, designation* third, CallRules& rules);
  bool placeInSlot(int index, designation* d, CallRules& rules);
  bool dissociate(designation* d, CallRules& rules);
  void selectShown(CallRules& rules);
  void refreshCall(const CallRules& rules);
  int slotsInUse() const { return groupCount + individualCount; }
};

}  // namespace ltr
