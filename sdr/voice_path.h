// A channel's voice from its discriminator audio: the data below 300 Hz
// taken out, de-emphasised (6 dB an octave, as land mobile FM pre-emphasises
// it), brought down to the voice rate.
#pragma once

#include <cstddef>
#include <vector>

namespace ltr {

class VoicePath {
 public:
  static constexpr double kRate = 8000.0;

  explicit VoicePath(double audioRate);
  ~VoicePath();
  VoicePath(const VoicePath&) = delete;
  VoicePath& operator=(const VoicePath&) = delete;

  // Appends the voice samples these audio samples complete to `out`.
  void process(const float* audio, std::size_t n, std::vector<float>& out);

 private:
  struct Section {
    float b0, b1, b2, a1, a2, s1 = 0, s2 = 0;
    float step(float x) {
      const float y = b0 * x + s1;
      s1 = b1 * x - a1 * y + s2;
      s2 = b2 * x - a2 * y;
      return y;
    }
  };
  std::vector<Section> highPass_;
  float deemphasis_;     // one-pole coefficient
  float deemphasisGain_; // unity at 1 kHz
  float last_ = 0;
  void* resampler_ = nullptr;
  std::vector<float> filtered_;
};

}  // namespace ltr
