#include "scanner/sdr_voice.h"

#include <array>
#include <cmath>

#include "capture/platform_notice.h"
#include "scanner/command_set.h"

namespace ltr {

SdrVoice::SdrVoice(SiteInput& input, ChooseChannels choose, std::unique_ptr<VoiceDevice> device, double outputRate,
                   double queueSeconds)
    : input_(input),
      choose_(std::move(choose)),
      shaper_(input.voiceRate(), outputRate),
      player_(std::move(device), static_cast<std::size_t>(outputRate * queueSeconds)) {
  if (input_.channelCount() > 0) {
    clock_.store(0);
    choose_(1);
  }
}

SdrVoice::~SdrVoice() { choose_(0); }

int SdrVoice::channelOf(const ChannelTuning& a) const {
  std::array<char, 7> d{};
  if (!frequencyDigits(a, d)) return -1;
  double hz = 0;
  for (char c : d) {
    if (c < '0' || c > '9') return -1;
    hz = hz * 10 + (c - '0');
  }
  hz *= 100;
  int best = -1;
  double bestOff = kMatchHz;
  const std::size_t n = std::min(input_.channelCount(), kMaxChannels);
  for (std::size_t i = 0; i < n; ++i) {
    const double off = std::fabs(input_.channelHz(i) - hz);
    if (off <= bestOff) {
      bestOff = off;
      best = static_cast<int>(i);
    }
  }
  return best;
}

void SdrVoice::follow(int channel) {
  if (channel < 0 || static_cast<std::size_t>(channel) >= std::min(input_.channelCount(), kMaxChannels))
    channel = -1;
  followed_.store(channel, std::memory_order_relaxed);
  if (channel < 0 || channel == clock_.load(std::memory_order_relaxed)) return;
  // The old channel's voice still on its way is not played over the new one.
  clock_.store(channel, std::memory_order_relaxed);
  choose_(std::uint64_t{1} << channel);
}

void SdrVoice::voice(std::size_t channel, const float* samples, std::size_t n, std::uint64_t) {
  const int ch = static_cast<int>(channel);
  if (ch != clock_.load(std::memory_order_relaxed)) return;
  shaped_.clear();
  shaper_.process(samples, n, followed_.load(std::memory_order_relaxed) == ch,
                  volume_.load(std::memory_order_relaxed), squelch_.load(std::memory_order_relaxed), shaped_);
  if (!shaped_.empty()) player_.push(shaped_.data(), shaped_.size());
}

std::unique_ptr<SdrVoice> makeSdrVoice(SiteInput& input, SdrVoice::ChooseChannels choose, const VoiceSettings& settings,
                                       bool fastPace) {
  for (const std::string& n : settings.notices) platformNotice(n);
  if (input.channelCount() == 0 || !(input.voiceRate() > 0)) return nullptr;
  std::unique_ptr<VoiceDevice> device = makeVoiceDevice(settings);
  if (device == nullptr) return nullptr;
  return std::make_unique<SdrVoice>(input, std::move(choose), std::move(device), settings.rate,
                                    fastPace ? SdrVoice::kFastPaceQueueSeconds : SdrVoice::kRealPaceQueueSeconds);
}

}  // namespace ltr
