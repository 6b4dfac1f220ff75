#include "sdr/band_scan.h"

#include <algorithm>
#include <cmath>

#include "sdr/band_conditioner.h"
#include "sdr/band_power.h"

namespace ltr {

std::vector<double> BandScanResult::carriers() const {
  std::vector<double> out;
  for (const ScanStep& s : steps)
    if (s.carrier) out.push_back(s.rfHz);
  return out;
}

BandScan::BandScan(double rate, double centreHz, double stepHz)
    : rate_(rate),
      centre_(centreHz),
      step_(stepHz),
      conditioner_(std::make_unique<BandConditioner>(rate)),
      // Eight bins or more a step; 50 frames a second, all alike.
      spectrum_(std::make_unique<BandPower>(rate, stepHz / 8.0, 50.0, 0.0)) {}

BandScan::~BandScan() = default;

void BandScan::process(const std::complex<float>* x, std::size_t n) {
  work_.assign(x, x + n);
  conditioner_->process(work_.data(), n);
  spectrum_->feed(work_.data(), n);
  samples_ += n;
}

double BandScan::secondsSoFar() const { return static_cast<double>(samples_) / rate_; }

BandScanResult BandScan::result() const {
  BandScanResult r;
  if (spectrum_->frames() == 0) return r;
  const double floor = std::max(spectrum_->floor(), 1e-30);
  r.floorDb = 10.0 * std::log10(floor * 25e3 / rate_);
  // The outer 5 % each side is the receiver's filter rolling off.
  const double reach = 0.45 * rate_ - step_ / 2;
  for (double f = std::ceil((centre_ - reach) / step_) * step_; f <= centre_ + reach; f += step_) {
    const double at = f - centre_;
    const double p = spectrum_->power(at - step_ / 2, at + step_ / 2);
    r.steps.push_back({f, 10.0 * std::log10(std::max(p / floor, 1e-6)), false});
  }
  for (std::size_t i = 0; i < r.steps.size(); ++i) {
    const double here = r.steps[i].levelDb;
    double beside = -1e9;
    if (i > 0) beside = std::max(beside, r.steps[i - 1].levelDb);
    if (i + 1 < r.steps.size()) beside = std::max(beside, r.steps[i + 1].levelDb);
    r.steps[i].carrier = here >= kCarrierDb && here > beside - kSkirtDb;
  }
  return r;
}

}  // namespace ltr
