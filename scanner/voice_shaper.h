// The receiver's audio stage for the SDR's voice: volume as gain, squelch on
// the discriminator's noise, the output rate, 16-bit samples. One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ltr {

class VoiceShaper {
 public:
  VoiceShaper(double inputRate, double outputRate);

  // Volume 0..255: 0 is off, the start value 130 halves the demodulated
  // voice (full scale: 5 kHz of deviation), each step 0.2 dB.
  static double gainOf(std::int32_t volume);
  // Squelch 0..255: 0 is open; above, the voice is muted while the noise
  // of the discriminator (its power above the voice band, over 3.4 kHz, in
  // dB of full scale) is over noiseLimitDb(squelch). That noise rises as
  // the carrier weakens and is loudest with no carrier at all.
  static double noiseLimitDb(std::int32_t squelch);

  // Appends to `out` the samples of `n` input samples at the output rate;
  // `on` false (not followed) gives silence of the same length.
  void process(const float* in, std::size_t n, bool on, std::int32_t volume, std::int32_t squelch,
               std::vector<std::int16_t>& out);
  // The noise of the last block measured, dB of full scale.
  double lastNoiseDb() const { return lastNoiseDb_; }
  bool squelchOpen() const { return open_; }

 private:
  void finishBlock(bool on, std::int32_t volume, std::int32_t squelch, std::vector<std::int16_t>& out);
  void resample(float x, std::vector<std::int16_t>& out);

  struct Section {
    double b0, b1, b2, a1, a2, s1 = 0, s2 = 0;
    double step(double x) {
      const double y = b0 * x + s1;
      s1 = b1 * x - a1 * y + s2;
      s2 = b2 * x - a2 * y;
      return y;
    }
  };

  double step_;  // input samples per output sample
  Section noiseFilter_[2];
  std::size_t blockSize_;
  std::vector<float> block_;
  double noiseSum_ = 0;
  double lastNoiseDb_ = -200;
  bool open_ = false;
  int closingBlocks_ = 0;
  // Linear interpolation between the previous shaped sample and the next.
  float previous_ = 0;
  double position_ = 1;
};

}  // namespace ltr
