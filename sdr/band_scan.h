// Discovery: the whole captured band in the site's channel step, each
// step's power averaged over the scan, the noise floor, and the steps that
// carry a carrier. The caller decodes those to learn the channel plan.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace ltr {

struct ScanStep {
  double rfHz;
  double levelDb;  // the step's mean power a bin over the floor's
  bool carrier;
};

struct BandScanResult {
  double floorDb = 0;  // noise power in 25 kHz, dB full scale
  std::vector<ScanStep> steps;
  std::vector<double> carriers() const;
};

class BandConditioner;
class BandPower;

class BandScan {
 public:
  // `stepHz`: 12500 or 25000; steps lie on its grid of RF frequencies.
  BandScan(double rate, double centreHz, double stepHz);
  ~BandScan();
  void process(const std::complex<float>* x, std::size_t n);
  double secondsSoFar() const;
  BandScanResult result() const;

  // A step carries a carrier when it stands this far above the floor, and
  // is no skirt of its neighbour's: an FM carrier's power a step away lies
  // further below it than this.
  static constexpr double kCarrierDb = 10.0;
  static constexpr double kSkirtDb = 15.0;

 private:
  double rate_, centre_, step_;
  std::unique_ptr<BandConditioner> conditioner_;
  std::unique_ptr<BandPower> spectrum_;
  std::vector<std::complex<float>> work_;
  std::size_t samples_ = 0;
};

}  // namespace ltr
