// One channel taken out of the band: a mixer that moves it to 0 Hz and two
// decimating low-pass filters, the first cheap and wide at the band's rate,
// the second sharp (the adjacent channel) at about 100 kHz. Every channel
// of a site uses the same plan, so all come out at one rate and one delay.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace ltr {

using Cf = std::complex<float>;

// How the band's rate comes down to the channel's: by d1 to about 100 kHz,
// then by d2 to 25-33 kHz (the discriminator's rate).
struct DecimationPlan {
  int d1 = 1;
  int d2 = 1;
  double inputRate = 0;
  double middleRate() const { return inputRate / d1; }
  double channelRate() const { return inputRate / (d1 * d2); }
  int total() const { return d1 * d2; }
};
DecimationPlan planDecimation(double inputRate);

// Half the band a channel's FM occupies (deviation plus audio, with room
// for a residual tuning error), and where the adjacent channel starts.
inline constexpr double kChannelPassHz = 9000.0;
inline constexpr double kChannelStopHz = 16000.0;

// A decimating FIR with real taps on complex samples; the dot products run
// on a contiguous history, with no per-sample push.
class Decimator {
 public:
  Decimator(int factor, std::vector<float> taps);
  // `n` a multiple of factor(); writes n / factor() outputs.
  void process(const Cf* in, std::size_t n, Cf* out);
  int factor() const { return factor_; }
  std::size_t length() const { return taps_.size(); }

 private:
  int factor_;
  std::vector<float> taps_;  // reversed, each twice (real and imaginary lanes)
  std::vector<Cf> buffer_;   // length - 1 samples of history, then the block
};

// Low-pass taps (unit gain at 0 Hz) passing `passHz` and stopping from
// `stopHz` at `rate`, 70 dB down.
std::vector<float> lowPassTaps(double rate, double passHz, double stopHz);

class ChannelExtractor {
 public:
  ChannelExtractor(const DecimationPlan& plan, double offsetHz);
  // Moves the mixer; the phase runs on without a step.
  void setOffset(double offsetHz);
  double offset() const { return offsetHz_; }
  // `n` a multiple of the plan's total; writes n / total outputs.
  void process(const Cf* in, std::size_t n, Cf* out);

 private:
  void mix(const Cf* in, std::size_t n, Cf* out);

  DecimationPlan plan_;
  double offsetHz_ = 0;
  double phase_ = 0;  // radians, of the next input sample
  static constexpr int kSegment = 64;
  std::vector<Cf> rotation_;  // exp(-j w k), k < kSegment
  Cf segmentStep_;
  Decimator first_, second_;
  std::vector<Cf> mixed_, middle_;
};

}  // namespace ltr
