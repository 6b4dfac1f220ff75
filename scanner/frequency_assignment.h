// The part of a channel record that the receiver models read and write:
// where the channel's line sits (for the tuning mark), its frequency text
// and the tune command prepared for it. The tracker's call and timer fields
// join this record when the tracker is built.
#pragma once

#include <cstdint>

namespace ltr {

struct frequencyAssignment {
  static constexpr int kFrequencyTextSize = 13;  // 3 usage flags, up to 9 of "%8.4f", NUL
  static constexpr int kTuneCommandSize = 51;

  std::uint16_t screenColumn = 0;
  std::uint16_t screenRow = 0;
  // 0: tuneCommand is NUL-terminated text; > 0: exact byte count.
  std::uint32_t tuneCommandLength = 0;
  char frequencyText[kFrequencyTextSize] = {};
  unsigned char tuneCommand[kTuneCommandSize] = {};

  bool hasTuneCommand() const { return tuneCommandLength > 0 || tuneCommand[0] != 0; }
  void clearTuneCommand() {
    tuneCommandLength = 0;
    tuneCommand[0] = 0;
  }
};

}  // namespace ltr
