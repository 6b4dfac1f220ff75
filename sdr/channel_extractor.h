// Channels taken out of the band. A polyphase analysis bank (shared by all
// channels) cuts the band into bins of about 100 kHz, each at twice that
// rate; per channel, a mixer moves it from its bin's centre to 0 Hz and
// two decimating low-pass filters bring it to 25-33 kHz, the second sharp
// enough for the adjacent channel. Every channel of a site uses the same
// plan, so all come out at one rate and one delay. Bands too narrow for a
// bank (under 300 ksps) go to the mixers whole.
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

// The analysis bank: bins of the band's rate / bins(), at twice that rate,
// bin k centred on k * spacing (wrapping to the negative side).
class BinBank {
 public:
  explicit BinBank(double inputRate);
  ~BinBank();
  BinBank(const BinBank&) = delete;
  BinBank& operator=(const BinBank&) = delete;
  // False: the band is too narrow; the channels take the band itself.
  bool used() const { return bank_ != nullptr; }
  int bins() const { return bins_; }
  int hop() const { return bank_ ? bins_ / 2 : 1; }  // input samples an output
  double spacing() const { return rate_ / bins_; }
  double binRate() const { return 2.0 * spacing(); }
  // The bin nearest `offsetHz`, and its centre.
  int binOf(double offsetHz) const;
  double centreOf(int bin) const;
  // How far from its bin's centre a channel may sit before it moves to the
  // next (the prototype is flat that far, its band and a margin included).
  double reach() const { return spacing() / 2 + kMoveMarginHz; }
  // `n` a multiple of hop(); bin k's outputs then at bin(k).
  void process(const Cf* in, std::size_t n);
  const Cf* bin(int k) const { return out_.data() + static_cast<std::size_t>(k) * outputs_; }

  static constexpr double kMoveMarginHz = 4000.0;

 private:
  double rate_;
  int bins_ = 0;
  void* bank_ = nullptr;
  std::vector<Cf> step_;
  std::vector<Cf> out_;  // by bin, outputs_ each
  std::size_t outputs_ = 0;
};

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
  void finish(const Cf* middle, std::size_t n, Cf* out);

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
