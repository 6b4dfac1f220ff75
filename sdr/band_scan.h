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
  double levelDb;  // above the noise floor
  bool carrier;
};

struct BandScanResult {
  double floorDb = 0;  // a bin's noise power, dB full scale
  std::vector<ScanStep> steps;
  std::vector<double> carriers() const;
};

class BandConditioner;
class BandSpectrum;

class BandScan {
 public:
  // `stepHz`: 12500 or 25000; steps lie on its grid of RF frequencies.
  BandScan(double rate, double centreHz, double stepHz);
  ~BandScan();
  void process(const std::complex<float>* x, std::size_t n);
  double secondsSoFar() const;
  BandScanResult result() const;

  // A step carries a carrier when it stands this far above the floor and
  // above its neighbours.
  static constexpr double kCarrierDb = 10.0;

 private:
  double rate_, centre_, step_;
  std::unique_ptr<BandConditioner> conditioner_;
  std::unique_ptr<BandSpectrum> spectrum_;
  std::vector<std::complex<float>> work_;
  std::size_t samples_ = 0;
};

}  // namespace ltr
