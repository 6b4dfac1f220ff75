// The site's channel table: finding a channel by number, learning new ones
// once they have been heard often enough, the CW Id and data channel
// markers, and the rule that one designation is on one channel at a time.
#pragma once

#include <array>
#include <cstdint>

#include "tracker/frequency_assignment.h"
#include "tracker/call_rules.h"
#include "tracker/channel_line.h"

namespace ltr {

class FreqPlan;
class Scanner;
class scrlog;
struct TrackerSwitches;

class ChannelTable : public CallRules {
 public:
  static constexpr int kMaxChannels = 32;
  static constexpr std::size_t kSightingSlots = 4096;

  struct Parts {
    frequencyAssignment* channels = nullptr;  // room for kMaxChannels
    std::int32_t* channelCount = nullptr;
    char* listPlanLetter = nullptr;  // the channel list's plan letter
    scrlog* detailLog = nullptr;
    Scanner* scanner = nullptr;      // may be null
    const FreqPlan* plan = nullptr;
    const TrackerSwitches* switches = nullptr;
    NewIdPriorities newIds;
    ChannelLook look;
  };

  explicit ChannelTable(const Parts& parts) : p_(parts) {}

  // The channel of a number (its alias taken over unless -1); else a
  // sighting towards adding it (3 needed).
  frequencyAssignment* channelForLcn(std::uint16_t lcn, std::int16_t aliasLcn);
  // The channel of a number already in the table; learns nothing.
  frequencyAssignment* findLcn(std::uint16_t lcn);
  // Null until the number has been seen sightingsNeeded times, or when full.
  frequencyAssignment* addChannel(std::uint16_t lcn, int sightingsNeeded, std::int16_t aliasLcn);
  void markCwId(std::uint16_t lcn, int on);
  void markDataChannel(std::uint16_t lcn, std::int16_t aliasLcn);
  // Every 5 seconds or more: a number must be heard again within that span.
  void clearSightings() { lcnSightings.fill(0); }

  void releaseFromChannels(designation* d) override;
  std::uint8_t effectivePriority(const designation& d) const override;
  std::uint16_t normalColor() const override { return static_cast<std::uint16_t>(p_.look.normalColor); }

  std::int32_t count() const { return *p_.channelCount; }
  frequencyAssignment& channel(int i) { return p_.channels[i]; }

  std::array<std::uint16_t, kSightingSlots> lcnSightings{};
  // Plan letter of channels added at run time; '-' until known.
  char bandPlanLetter = '-';
  // Some channel of the system file carries a second number.
  std::int32_t usesAliases = 0;

 private:
  void shiftDown(int from);
  Parts p_;
};

}  // namespace ltr
