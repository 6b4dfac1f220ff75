// A site input of voice alone, as the demodulation stage hands it over:
// each channel asked for carries a talker tone of its own over a quiet
// carrier, or the discriminator's loud hiss once its carrier is gone. No
// edges; the test plays it on its own thread in blocks of 10 ms.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "capture/edge_ring.h"
#include "capture/site_input.h"

namespace ltr::testing {

class ToneSiteInput final : public SiteInput {
 public:
  // `rate`: the voice's sample rate, as the stage gives it.
  explicit ToneSiteInput(std::vector<double> hz, double rate = 8000);

  // The tone channel `channel` carries: 500 Hz and 300 Hz apart.
  static double toneOf(std::size_t channel) { return 500.0 + 300.0 * static_cast<double>(channel); }

  // `seconds` more of every channel asked for.
  void play(double seconds, float amplitude = 0.3f);
  // Plays on until `seconds` from the start.
  void playTo(double seconds);
  // Where the voice is, in timer counts from the start; any thread.
  std::uint64_t counts() const { return counts_.load(); }
  std::uint64_t voiceMask() const { return mask_; }

  // Per channel: keyed (the tone) or not (hiss); the test sets it.
  std::vector<bool> carrier;

  std::string describe() const override { return "tones"; }
  std::size_t channelCount() const override { return hz_.size(); }
  double channelHz(std::size_t c) const override { return hz_[c]; }
  const EdgeRing& ring(std::size_t c) const override { return *rings_[c]; }
  bool frequencyError(double&) const override { return false; }
  bool isFileInput() const override { return true; }
  bool peekNext(std::uint64_t&) override { return false; }
  void deliverNext() override {}
  void start() override {}
  void stop() override {}
  std::uint64_t heardUntil(std::uint64_t now) const override { return now; }
  bool ended() const override { return false; }
  void setVoiceChannels(std::uint64_t mask) override { mask_ = mask; }
  void setVoiceSink(ChannelVoiceSink* sink) override { sink_ = sink; }
  double voiceRate() const override { return rate_; }

 private:
  std::vector<double> hz_;
  double rate_;
  std::vector<std::unique_ptr<EdgeRing>> rings_;
  std::vector<double> phase_;
  std::uint64_t mask_ = 0;
  ChannelVoiceSink* sink_ = nullptr;
  std::uint64_t samples_ = 0;
  std::atomic<std::uint64_t> counts_{0};
  std::mt19937 random_{7};
  std::normal_distribution<float> noise_{0.0f, 1.0f};
};

}  // namespace ltr::testing
