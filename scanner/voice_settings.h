// Where the SDR's voice of the followed call goes (TRACKVOICE) and at what
// rate raw PCM is written (TRACKVOICERATE). Filled by the settings owner.
#pragma once

#include <string>
#include <vector>

namespace ltr {

struct VoiceSettings {
  enum class Output { none, alsa, file };
  Output output = Output::alsa;
  std::string device = "default";  // ALSA's device name
  std::string path;                // a file or FIFO: raw S16_LE mono
  double rate = 16000;             // samples a second of what is written
  // Values that mean nothing here, said when the voice starts.
  std::vector<std::string> notices;
};

}  // namespace ltr
