#include "sdr/band_conditioner.h"

#include <algorithm>
#include <cmath>

namespace ltr {

namespace {

// The DC estimate follows within 20 ms (a notch of a few Hz at the centre);
// the balance, a property of the receiver, over a second.
constexpr double kMeanSeconds = 0.02;
constexpr double kBalanceSeconds = 1.0;

}  // namespace

BandConditioner::BandConditioner(double rate) : rate_(rate) {}

void BandConditioner::process(std::complex<float>* x, std::size_t n) {
  if (n == 0) return;
  auto* f = reinterpret_cast<float*>(x);
  double si = 0, sq = 0;
  for (std::size_t k = 0; k < n; ++k) {
    si += f[2 * k];
    sq += f[2 * k + 1];
  }
  const double dt = static_cast<double>(n) / rate_;
  const std::complex<double> blockMean(si / static_cast<double>(n), sq / static_cast<double>(n));
  if (!started_)
    mean_ = blockMean;
  else
    mean_ += std::min(1.0, dt / kMeanSeconds) * (blockMean - mean_);
  const auto mi = static_cast<float>(mean_.real()), mq = static_cast<float>(mean_.imag());
  double ii = 0, qq = 0, iq = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const float i = f[2 * k] - mi, q = f[2 * k + 1] - mq;
    f[2 * k] = i;
    f[2 * k + 1] = q;
    ii += static_cast<double>(i * i);
    qq += static_cast<double>(q * q);
    iq += static_cast<double>(i * q);
  }
  const double w = started_ ? std::min(1.0, dt / kBalanceSeconds) : 1.0;
  started_ = true;
  ii_ += w * (ii / static_cast<double>(n) - ii_);
  qq_ += w * (qq / static_cast<double>(n) - qq_);
  iq_ += w * (iq / static_cast<double>(n) - iq_);
  if (ii_ <= 0) return;
  // Q without its part along I, then scaled to I's power.
  const double along = iq_ / ii_;
  const double rest = qq_ - iq_ * along;
  if (rest <= 0) return;
  const auto a = static_cast<float>(along), g = static_cast<float>(std::sqrt(ii_ / rest));
  for (std::size_t k = 0; k < n; ++k) f[2 * k + 1] = (f[2 * k + 1] - a * f[2 * k]) * g;
}

}  // namespace ltr
