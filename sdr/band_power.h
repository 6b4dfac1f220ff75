// The band's power spectrum, averaged over time: where the carriers are
// and how high the noise stands. A frame of the band is taken every so
// often (the rest skipped), so it costs little beside the channels.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ltr {

class BandPower {
 public:
  // About `binHz` a bin (a power of two of them), `framesPerSecond` frames;
  // `average`: each frame's weight in the running average (1: the latest
  // alone); 0 averages every frame alike (a scan).
  BandPower(double rate, double binHz, double framesPerSecond, double average);
  ~BandPower();
  BandPower(const BandPower&) = delete;
  BandPower& operator=(const BandPower&) = delete;

  // True when a frame was completed within these samples.
  bool feed(const std::complex<float>* x, std::size_t n);
  void reset();

  std::uint64_t frames() const { return frames_; }
  std::size_t size() const { return size_; }
  double binHz() const { return rate_ / static_cast<double>(size_); }
  // Mean power a bin, over the bins whose centres lie in [lowHz, highHz]
  // of the band (0 Hz its centre); the bins outside the band count as none.
  double power(double lowHz, double highHz) const;
  // Bins whose centres lie in the range (at least one when it is in the band).
  std::size_t binsIn(double lowHz, double highHz) const;
  // The power-weighted mean frequency of the bins in the range, each less
  // `floor`; `lowHz` + `highHz` over two when nothing stands above it.
  double centroid(double lowHz, double highHz, double floor) const;
  // The noise floor: the median bin of the middle 90 % of the band, where
  // the receiver's own filter does not roll off.
  double floor() const { return floor_; }

 private:
  void take();
  long binOf(double hz) const;

  double rate_;
  std::size_t size_;
  std::size_t hop_;
  double average_;
  std::vector<float> window_;
  std::vector<std::complex<float>> in_, out_;
  std::size_t filled_ = 0;
  std::size_t skip_ = 0;
  std::vector<double> mean_;    // by frequency, lowest first
  std::vector<double> prefix_;  // running sums of mean_
  double floor_ = 0;
  std::uint64_t frames_ = 0;
  void* plan_ = nullptr;
};

}  // namespace ltr
