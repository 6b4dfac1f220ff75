// Discovery's scan: the steps that carry a carrier, and nothing from the
// receiver's own spike or the noise.
#include <gtest/gtest.h>

#include <cmath>

#include "sdr/band_scan.h"
#include "tests/sdr/site_signal.h"

namespace ltr::test {
namespace {

struct ScanCase {
  double stepHz;
  std::vector<double> rf;
  std::vector<double> levelDb;
};

class Scan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scan, FindsEveryCarrierOnItsStep) {
  const ScanCase c = GetParam();
  FmBand band;
  band.rate = 1.2e6;
  band.centreHz = 851.5e6;
  band.noiseDb = -60;
  band.dc = {0.3f, 0.2f};  // far above any carrier
  std::vector<FmCarrier> carriers;
  for (std::size_t i = 0; i < c.rf.size(); ++i) {
    const Transmission t = transmission(repeaterFrames(static_cast<unsigned>(i + 1), 6), 0.0);
    carriers.push_back(carrier(c.rf[i], c.levelDb[i], {t}, 1.0));
  }
  BandScan scan(band.rate, band.centreHz, c.stepHz);
  renderFmBand(band, carriers, 1.0, [&](const std::complex<float>* x, std::size_t n) { scan.process(x, n); });
  EXPECT_NEAR(scan.secondsSoFar(), 1.0, 1e-3);
  const BandScanResult r = scan.result();
  std::vector<double> want = c.rf;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(r.carriers(), want);
  // Every step of the band's usable 90 %, on the step's grid.
  EXPECT_NEAR(static_cast<double>(r.steps.size()), 0.9 * band.rate / c.stepHz, 2.0);
  for (const ScanStep& s : r.steps) EXPECT_NEAR(std::remainder(s.rfHz, c.stepHz), 0.0, 1e-3);
  EXPECT_NEAR(r.floorDb, band.noiseDb, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Scan,
    ::testing::Values(
        // Neighbours one step apart, one 10 dB weaker (20 dB would read as
        // the other's skirt); the centre's own step.
        ScanCase{12500, {851.2125e6, 851.2250e6, 851.5e6, 851.9375e6}, {-25, -35, -30, -40}},
        ScanCase{25000, {851.05e6, 851.075e6, 851.875e6}, {-30, -30, -45}}),
    [](const auto& p) { return std::to_string(static_cast<int>(p.param.stepHz)); });

TEST(Scan, NoiseAloneHasNoCarrier) {
  FmBand band;
  band.rate = 2.4e6;
  band.noiseDb = -50;
  band.dc = {0.05f, 0.0f};
  band.iqGainDb = 1;
  BandScan scan(band.rate, band.centreHz, 12500);
  renderFmBand(band, {}, 0.5, [&](const std::complex<float>* x, std::size_t n) { scan.process(x, n); });
  EXPECT_TRUE(scan.result().carriers().empty());
}

}  // namespace
}  // namespace ltr::test
