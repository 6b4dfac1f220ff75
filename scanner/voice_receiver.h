// A receiver of voice beside the one the tracker steers by commands: the
// SDR that hears the whole site. It is sent where the receiver is sent and
// takes the same volume and squelch; it reaches only the channels it hears.
#pragma once

#include <cstdint>

#include "scanner/channel_tuning.h"

namespace ltr {

class VoiceReceiver {
 public:
  virtual ~VoiceReceiver() = default;
  // Which of its channels `a`'s frequency is, or -1 when it does not hear it.
  virtual int channelOf(const ChannelTuning& a) const = 0;
  // Main loop: play this channel (-1: parked, silence).
  virtual void follow(int channel) = 0;
  // 0..255, as the menus step them.
  virtual void setVolume(std::int32_t level) = 0;
  virtual void setSquelch(std::int32_t level) = 0;
};

}  // namespace ltr
