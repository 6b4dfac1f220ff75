// The transmitter keeps its data sub-audible with a Butterworth low-pass of
// its own: biquads for the pole pairs, one real pole for an odd order.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "slicer/filter.h"

namespace ltr {

class TransmitFilter {
 public:
  TransmitFilter(double fs, int order, double hz) {
    order = std::clamp(order, 1, 8);
    for (int k = 1; k <= order / 2; ++k)
      pairs_.push_back(Biquad::lowPass(fs, hz, 1.0 / (2.0 * std::cos((2 * k - 1) * std::numbers::pi / (2 * order)))));
    if (order % 2) {
      // Bilinear transform of 1 / (1 + s / w), pre-warped at the cut-off.
      const double k = std::tan(std::numbers::pi * hz / fs);
      b_ = k / (1 + k);
      a_ = (k - 1) / (k + 1);
      single_ = true;
    }
  }
  double step(double x) {
    auto y = static_cast<float>(x);
    for (Biquad& b : pairs_) y = b.step(y);
    if (!single_) return y;
    const double out = b_ * (y + x1_) - a_ * y1_;
    x1_ = y;
    y1_ = out;
    return out;
  }

 private:
  std::vector<Biquad> pairs_;
  bool single_ = false;
  double b_ = 0, a_ = 0, x1_ = 0, y1_ = 0;
};

}  // namespace ltr
