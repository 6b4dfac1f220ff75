// Call recording: where the files go (TRACKRECORDDIR; unset: no
// recording), their format, the sound input that carries a hardware
// receiver's audio, and the disk budget.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ltr {

enum class RecordingFormat : std::uint8_t { opus, flac };

struct RecordingSettings {
  std::string folder;                           // TRACKRECORDDIR
  RecordingFormat format = RecordingFormat::opus;  // TRACKRECORDFORMAT
  // TRACKRECORDAUDIO: audio:FILE, audio:- or alsa:DEVICE; empty: none.
  std::string soundInput;
  double soundRate = 48000;       // TRACKRECORDRATE, for audio:- and alsa:
  std::uint64_t maxBytes = 0;     // TRACKRECORDMAXMB; 0: no limit
  std::uint32_t maxAgeDays = 0;   // TRACKRECORDMAXDAYS; 0: no limit
  std::vector<std::string> notices;  // values that mean nothing here

  bool wanted() const { return !folder.empty(); }
};

const char* recordingExtension(RecordingFormat f);

}  // namespace ltr
