#include "app/voice_fanout.h"

#include <stdexcept>

namespace ltr {

VoiceFanOut::VoiceFanOut(SiteInput& input) : input_(input) { input_.setVoiceSink(this); }

VoiceFanOut::~VoiceFanOut() {
  input_.setVoiceChannels(0);
  input_.setVoiceSink(nullptr);
}

std::size_t VoiceFanOut::open() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (taps_ == kMaxTaps) throw std::logic_error("voice fan-out: no tap left");
  return taps_++;
}

void VoiceFanOut::ask(std::size_t tap, std::uint64_t mask) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (tap >= taps_) return;
  masks_[tap].store(mask, std::memory_order_release);
  std::uint64_t all = 0;
  for (std::size_t t = 0; t < taps_; ++t) all |= masks_[t].load(std::memory_order_relaxed);
  input_.setVoiceChannels(all);
}

void VoiceFanOut::route(std::size_t tap, ChannelVoiceSink* sink) {
  if (tap < kMaxTaps) sinks_[tap].store(sink, std::memory_order_release);
}

void VoiceFanOut::voice(std::size_t channel, const float* samples, std::size_t n, std::uint64_t counts) {
  if (channel >= 64) return;
  for (std::size_t t = 0; t < kMaxTaps; ++t) {
    ChannelVoiceSink* sink = sinks_[t].load(std::memory_order_acquire);
    if (sink != nullptr && (masks_[t].load(std::memory_order_acquire) >> channel & 1u) != 0)
      sink->voice(channel, samples, n, counts);
  }
}

}  // namespace ltr
