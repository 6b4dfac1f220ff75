// A receiver steered through the rig-control daemon's text protocol (or an
// SDR program's server that speaks it), on a tcp:HOST:PORT COM port. Each
// command is one line; the daemon's replies are read and discarded by the
// port, so nothing backs up.
#pragma once

#include <cstdint>
#include <string>

#include "scanner/scanner.h"

namespace ltr {

class RIGCTL final : public Scanner {
 public:
  RIGCTL(comport* p, double baud);
  // "F <Hz>\n" from d1..d7: the frequency in 100 Hz units, leading zeros cut.
  void makeTuneCommand(ChannelTuning& a) override;
  // Levels 0..255 become the daemon's 0..1 ("L AF 0.510\n").
  void setVolume(std::int32_t level) override;
  void setSquelch(std::int32_t level) override;

  static std::string levelCommand(const char* name, std::int32_t level);
};

}  // namespace ltr
