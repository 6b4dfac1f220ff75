// A source's audio on its way into the recordings: for a receiver's
// discriminator audio, the data below 300 Hz removed and the transmitter's
// pre-emphasis undone; then every source at the recordings' one rate.
#pragma once

#include <cstddef>
#include <vector>

namespace ltr {

inline constexpr double kRecordingRate = 8000.0;

class VoiceChain {
 public:
  // `shape`: filter and de-emphasise (discriminator audio); off for voice
  // that arrives shaped already (the SDR stage's).
  VoiceChain(double inputRate, bool shape);
  ~VoiceChain();
  VoiceChain(const VoiceChain&) = delete;
  VoiceChain& operator=(const VoiceChain&) = delete;

  // Appends the outputs of `n` input samples to `out`.
  void process(const float* in, std::size_t n, std::vector<float>& out);
  void reset();
  double inputRate() const { return rate_; }

 private:
  struct Section {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;
    float step(float x) {
      const float y = b0 * x + s1;
      s1 = b1 * x - a1 * y + s2;
      s2 = b2 * x - a2 * y;
      return y;
    }
  };

  double rate_;
  bool shape_;
  Section highPass_[4];
  float deemphasisA_ = 1, deemphasisGain_ = 1, deemphasisY_ = 0;
  // liquid's firdecim_rrrf for a whole ratio (the cheap common case), else
  // its msresamp_rrrf; neither at the recordings' own rate.
  void* decimator_ = nullptr;
  unsigned ratio_ = 1;
  std::vector<float> pending_;  // less than one decimator step
  void* resampler_ = nullptr;
  std::vector<float> scratch_;
};

}  // namespace ltr
