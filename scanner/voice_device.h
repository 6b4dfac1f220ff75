// Where the shaped voice is written: an ALSA device, or a file or FIFO of
// raw S16_LE mono. Used by the player's thread alone; nothing here may wait
// without looking at `abandon` at least every 100 ms.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "scanner/voice_settings.h"

namespace ltr {

class VoiceDevice {
 public:
  enum class Opened { yes, notYet, failed };

  virtual ~VoiceDevice() = default;
  // "ALSA default", "/tmp/voice.fifo".
  virtual std::string describe() const = 0;
  // notYet: a FIFO with no reader yet, tried again soon; failed: `why`.
  virtual Opened open(std::string& why) = 0;
  // All of `n` samples, unless the device fails (false, `why`) or
  // `abandon` is set (false, `why` empty).
  virtual bool write(const std::int16_t* samples, std::size_t n, const std::atomic<bool>& abandon,
                     std::string& why) = 0;
  virtual void close() = 0;
};

std::unique_ptr<VoiceDevice> makeAlsaVoiceDevice(const std::string& name, double rate);
std::unique_ptr<VoiceDevice> makeFileVoiceDevice(const std::string& path);
// Null for Output::none.
std::unique_ptr<VoiceDevice> makeVoiceDevice(const VoiceSettings& settings);

}  // namespace ltr
