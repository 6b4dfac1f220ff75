// How a channel line is drawn: the colour roles, the ID format, and who
// hears of an active call being drawn (the alert tones of its IDs).
#pragma once

#include <functional>
#include <string>

#include "designations/designation.h"

namespace ltr {

struct frequencyAssignment;

struct ChannelLook {
  int quietColor = 2;
  int normalColor = 7;
  int activeColor = 10;
  bool hexIds = true;
  std::function<void(const frequencyAssignment&)> activeCallDrawn;
};

// The ID of a call's first party as its channel line shows it ("2-010 020A",
// "#020A", "522") and of its second ("020A", "522"), without the padding.
std::string shownFirstId(const designation& d, IdFormat format);
std::string shownSecondId(const designation& d, IdFormat format);

constexpr int kDataChannelColor = 8;
// The scanner's tuning mark sits between the frequency and the call fields.
constexpr int kTuningMarkColumn = 12;

}  // namespace ltr
