// The site input has one voice sink and one set of channels; the speaker
// and the recorder each want their own. This owner takes the input's voice,
// asks it for every channel either wants, and hands each only its own.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "capture/site_input.h"

namespace ltr {

class VoiceFanOut final : public ChannelVoiceSink {
 public:
  static constexpr std::size_t kMaxTaps = 4;

  // Becomes the input's voice sink; must go before the input does, once
  // its thread has stopped.
  explicit VoiceFanOut(SiteInput& input);
  ~VoiceFanOut() override;
  VoiceFanOut(const VoiceFanOut&) = delete;
  VoiceFanOut& operator=(const VoiceFanOut&) = delete;

  // A tap of its own: nothing asked, nothing handed until routed.
  std::size_t open();
  // The channels this tap wants (a bit per channel); the input demodulates
  // the union of every tap's.
  void ask(std::size_t tap, std::uint64_t mask);
  // Where this tap's voice goes (null: nowhere).
  void route(std::size_t tap, ChannelVoiceSink* sink);

  void voice(std::size_t channel, const float* samples, std::size_t n, std::uint64_t counts) override;

  SiteInput& input() const { return input_; }

 private:
  SiteInput& input_;
  std::mutex mutex_;  // ask() from any thread
  std::size_t taps_ = 0;
  std::array<std::atomic<ChannelVoiceSink*>, kMaxTaps> sinks_{};
  std::array<std::atomic<std::uint64_t>, kMaxTaps> masks_{};
};

}  // namespace ltr
