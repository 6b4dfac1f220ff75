// The followed call through ALSA ("default" reaches PipeWire or PulseAudio
// where they run). Non-blocking, so a stuck device never keeps the player
// from stopping.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <mutex>

#include "scanner/voice_device.h"

namespace ltr {

namespace {

constexpr int kPollMs = 100;
constexpr unsigned kLatencyMicros = 200000;

// The library's own messages would land on the full-screen terminal; the
// device's failure is said through the notices instead.
extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaMessages() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&quietAlsa); });
}

class AlsaVoiceDevice final : public VoiceDevice {
 public:
  AlsaVoiceDevice(std::string name, double rate) : name_(std::move(name)), rate_(rate) {}
  ~AlsaVoiceDevice() override { close(); }

  std::string describe() const override { return "ALSA " + name_; }

  Opened open(std::string& why) override {
    close();
    silenceAlsaMessages();
    int e = snd_pcm_open(&pcm_, name_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (e >= 0)
      e = snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                             static_cast<unsigned>(rate_), 1, kLatencyMicros);
    if (e >= 0) return Opened::yes;
    why = describe() + ": " + snd_strerror(e);
    close();
    return Opened::failed;
  }

  bool write(const std::int16_t* samples, std::size_t n, const std::atomic<bool>& abandon,
             std::string& why) override {
    while (n > 0) {
      if (abandon.load(std::memory_order_acquire)) return false;
      snd_pcm_sframes_t w = snd_pcm_writei(pcm_, samples, n);
      if (w == -EAGAIN) {
        snd_pcm_wait(pcm_, kPollMs);
        continue;
      }
      // An underrun (nothing came for a while) or a suspend: start again.
      if (w < 0) w = snd_pcm_recover(pcm_, static_cast<int>(w), 1);
      if (w < 0) {
        why = describe() + ": " + snd_strerror(static_cast<int>(w));
        return false;
      }
      samples += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  }

  void close() override {
    if (pcm_ == nullptr) return;
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
  }

 private:
  std::string name_;
  double rate_;
  snd_pcm_t* pcm_ = nullptr;
};

}  // namespace

std::unique_ptr<VoiceDevice> makeAlsaVoiceDevice(const std::string& name, double rate) {
  return std::make_unique<AlsaVoiceDevice>(name, rate);
}

}  // namespace ltr
