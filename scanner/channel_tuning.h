// What a receiver needs of one channel: its frequency text and the tune
// command prepared for it once, so that following a call only sends stored
// bytes. The tracker's channel record holds one.
#pragma once

#include <cstdint>

namespace ltr {

struct ChannelTuning {
  static constexpr int kFrequencyTextSize = 13;  // 3 usage flags, 8 of frequency, room for "%8.4f" overflow, NUL
  static constexpr int kTuneCommandSize = 51;

  // 0: tuneCommand is NUL-terminated text; > 0: exact byte count.
  std::uint32_t tuneCommandLength = 0;
  char frequencyText[kFrequencyTextSize] = {};
  unsigned char tuneCommand[kTuneCommandSize] = {};
  // The channel of the voice receiver beside the scanner that hears this
  // frequency, or -1.
  std::int16_t voiceChannel = -1;

  bool hasTuneCommand() const { return tuneCommandLength > 0 || tuneCommand[0] != 0; }
  // Some receiver can be sent here: the scanner by its command, or the voice receiver.
  bool reachable() const { return hasTuneCommand() || voiceChannel >= 0; }
  void clearTuneCommand() {
    tuneCommandLength = 0;
    tuneCommand[0] = 0;
  }
};

}  // namespace ltr
