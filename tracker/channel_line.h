// How a channel line is drawn: the colour roles, the ID format, and who
// hears of an active call being drawn (the alert tones of its IDs).
#pragma once

#include <functional>

namespace ltr {

struct frequencyAssignment;

struct ChannelLook {
  int quietColor = 2;
  int normalColor = 7;
  int activeColor = 10;
  bool hexIds = true;
  std::function<void(const frequencyAssignment&)> activeCallDrawn;
};

constexpr int kDataChannelColor = 8;
// The scanner's tuning mark sits between the frequency and the call fields.
constexpr int kTuningMarkColumn = 12;

}  // namespace ltr
