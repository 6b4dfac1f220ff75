#include "tests/support/tone_site_input.h"

#include <cmath>
#include <numbers>

#include "slicer/timer_rate.h"

namespace ltr::testing {

ToneSiteInput::ToneSiteInput(std::vector<double> hz, double rate)
    : carrier(hz.size(), true), hz_(std::move(hz)), rate_(rate), phase_(hz_.size()) {
  for (std::size_t i = 0; i < hz_.size(); ++i) rings_.push_back(std::make_unique<EdgeRing>());
}

void ToneSiteInput::play(double seconds, float amplitude) {
  const auto block = static_cast<std::size_t>(rate_ / 100);
  std::vector<float> s(block);
  for (auto b = static_cast<long>(std::lround(seconds * 100)); b > 0; --b) {
    for (std::size_t c = 0; c < hz_.size(); ++c) {
      if ((mask_ >> c & 1) == 0 || sink_ == nullptr) continue;
      for (float& x : s) {
        x = carrier[c] ? amplitude * static_cast<float>(std::sin(phase_[c])) + 0.002f * noise_(random_)
                       : 0.5f * noise_(random_);
        phase_[c] += 2 * std::numbers::pi * toneOf(c) / rate_;
      }
      sink_->voice(c, s.data(), s.size(), counts_.load());
    }
    samples_ += block;
    counts_.store(static_cast<std::uint64_t>(static_cast<double>(samples_) * static_cast<double>(kTimerCountsPerSecond) /
                                             rate_));
  }
}

void ToneSiteInput::playTo(double seconds) {
  const double now = static_cast<double>(samples_) / rate_;
  if (seconds > now) play(seconds - now);
}

}  // namespace ltr::testing
