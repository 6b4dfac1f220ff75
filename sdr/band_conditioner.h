// What a cheap receiver adds to the whole band before any channel is taken
// out: a DC spike at the centre (its LO leaking through) and I and Q of
// slightly different gain and not quite at right angles, which mirrors
// every carrier across the centre. The mean is removed and I and Q are
// made equal in power and uncorrelated, from the band's own statistics
// (a band of many carriers and noise has them so when the receiver is true).
#pragma once

#include <complex>
#include <cstddef>

namespace ltr {

class BandConditioner {
 public:
  explicit BandConditioner(double rate);
  // In place.
  void process(std::complex<float>* x, std::size_t n);

 private:
  double rate_;
  std::complex<double> mean_{0, 0};
  double ii_ = 0, qq_ = 0, iq_ = 0;
  bool started_ = false;
};

}  // namespace ltr
