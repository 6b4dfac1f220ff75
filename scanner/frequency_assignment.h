// One channel of a site. The receiver models read and write only where the
// channel's line sits (for the tuning mark), its frequency text and the tune
// command prepared for it; the call, timer and display fields belong to the
// tracker, whose layer defines the operations declared here (tracker/), so
// the receiver can be handed the very record the tracker keeps.
#pragma once

#include <cstdint>
#include <memory>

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
  static constexpr int kFrequencyTextSize = 13;  // 3 usage flags, 8 of frequency, room for "%8.4f" overflow, NUL
  static constexpr int kTuneCommandSize = 51;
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
  // 0: tuneCommand is NUL-terminated text; > 0: exact byte count.
  std::uint32_t tuneCommandLength = 0;
  std::uint16_t lcn = 0;
  std::int16_t aliasLcn = 0;
  std::uint8_t priority = 0;
  std::uint8_t state = kChannelIdle;
  std::int32_t followed = 0;
  std::uint16_t primaryColor = 0;
  std::uint16_t secondaryColor = 0;
  std::uint16_t shownColor = 0;
  std::uint32_t hits = 0;
  char frequencyText[kFrequencyTextSize] = {};
  // The site's file gave this channel a frequency: its line is the user's,
  // kept by every save whether or not the channel has carried anything.
  bool frequencyWritten = false;
  unsigned char tuneCommand[kTuneCommandSize] = {};

  bool hasTuneCommand() const { return tuneCommandLength > 0 || tuneCommand[0] != 0; }
  void clearTuneCommand() {
    tuneCommandLength = 0;
    tuneCommand[0] = 0;
  }

  // Channel operations (tracker/frequency_assignment.cpp). Ticks count 143 ms.
  void initChannel(int index, std::uint16_t number, std::int16_t alias, const char* text, char planLetter,
                   const FreqPlan& plan);
  void blankChannel();
  void clearCall();
  void noteActivity(std::uint32_t nowTicks);
  void ageCall(std::uint32_t nowTicks, std::uint32_t delayTicks);
  void setCwId(int on);
  void setDataChannel();
  bool usageFlagged() const;
  // The frequency text is a frequency, not the channel number shown in its place.
  bool hasFrequency() const;
  // Redraws the channel's line (tracker/channel_line.cpp) and clears redraw.
  void drawLine(const ChannelLook& look);
  void drawCallFields(const ChannelLook& look) const;

  // A call's participants (tracker/channel_call.cpp).
  void setmaxtype(char type, designation* group, designation* radio, designation* third, CallRules& rules);
  bool placeInSlot(int index, designation* d, CallRules& rules);
  bool dissociate(designation* d, CallRules& rules);
  void selectShown(CallRules& rules);
  void refreshCall(const CallRules& rules);
  int slotsInUse() const { return groupCount + individualCount; }
};

}  // namespace ltr
