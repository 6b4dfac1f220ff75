// The SDR as the receiver of the followed call: the site input demodulates
// the voice of the channel the tracker is on, shaped by the volume and
// squelch, and the player plays it. Parked, the stream goes on as silence,
// timed by the input (a file at fast pace gets exactly its length).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/site_input.h"
#include "scanner/voice_player.h"
#include "scanner/voice_receiver.h"
#include "scanner/voice_settings.h"
#include "scanner/voice_shaper.h"

namespace ltr {

class SdrVoice final : public VoiceReceiver, public ChannelVoiceSink {
 public:
  // At most this many channels can be followed (the input's voice mask).
  static constexpr std::size_t kMaxChannels = 64;
  // How far the frequency text may be from a channel of the input.
  static constexpr double kMatchHz = 2500;
  // What waits for the device at most: at real pace, the latency a slow
  // device may build; at fast pace, the slack for the writer's thread of a
  // recording decoded many times faster than it plays.
  static constexpr double kRealPaceQueueSeconds = 2.0;
  static constexpr double kFastPaceQueueSeconds = 30.0;

  // Asks for the channels whose voice it wants (a bit per channel); the
  // input's voice may have other users, so whoever owns it routes the voice
  // of these channels to voice() and asks the input for them.
  using ChooseChannels = std::function<void(std::uint64_t mask)>;

  // Must outlive the input's thread (destroyed after its stop()).
  SdrVoice(SiteInput& input, ChooseChannels choose, std::unique_ptr<VoiceDevice> device, double outputRate,
           double queueSeconds);
  ~SdrVoice() override;
  SdrVoice(const SdrVoice&) = delete;
  SdrVoice& operator=(const SdrVoice&) = delete;

  int channelOf(const ChannelTuning& a) const override;
  void follow(int channel) override;
  void setVolume(std::int32_t level) override { volume_.store(level, std::memory_order_relaxed); }
  void setSquelch(std::int32_t level) override { squelch_.store(level, std::memory_order_relaxed); }

  void voice(std::size_t channel, const float* samples, std::size_t n, std::uint64_t counts) override;

  int followed() const { return followed_.load(std::memory_order_relaxed); }
  const VoicePlayer& player() const { return player_; }

 private:
  SiteInput& input_;
  ChooseChannels choose_;
  VoiceShaper shaper_;               // the input's thread
  std::vector<std::int16_t> shaped_;  // the input's thread
  VoicePlayer player_;
  std::atomic<int> followed_{-1};
  // The channel whose voice is demodulated, followed or not: it keeps time.
  std::atomic<int> clock_{-1};
  std::atomic<std::int32_t> volume_{130};
  std::atomic<std::int32_t> squelch_{0};
};

// The voice receiver of the settings on `input`, or null (TRACKVOICE=none,
// or no channel to hear).
std::unique_ptr<SdrVoice> makeSdrVoice(SiteInput& input, SdrVoice::ChooseChannels choose, const VoiceSettings& settings,
                                       bool fastPace);

}  // namespace ltr
