// What a channel's call set-up needs from the site around it: taking a
// participant off whichever channel holds it, and the priority an ID counts
// with when it has none of its own.
#pragma once

#include <cstdint>

namespace ltr {

class designation;

struct TrackerSwitches;

// From NEWRADIO and NEWGROUP: what new IDs count with while seeking new ones.
struct NewIdPriorities {
  std::uint8_t newRadioPriority = 51;
  std::uint8_t newGroupPriority = 0;
};

// The ID's own priority, or for 0: a radio newRadioPriority while seekNew
// is on, else 99; a group or patch newGroupPriority while seekNew is on,
// else the scan threshold.
std::uint8_t effectivePriority(const designation& d, const TrackerSwitches& switches,
                               const NewIdPriorities& newIds);

class CallRules {
 public:
  virtual ~CallRules() = default;
  // Calls dissociate on the site's channels in order until one held d.
  virtual void releaseFromChannels(designation* d) = 0;
  virtual std::uint8_t effectivePriority(const designation& d) const = 0;
  // The colour of the second participant's field when there is none.
  virtual std::uint16_t normalColor() const = 0;
};

}  // namespace ltr
