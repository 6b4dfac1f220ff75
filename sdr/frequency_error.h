// The receiver's frequency error, found from the site's own carriers.
// A cheap dongle is tens of ppm off, more than a channel at 850 MHz: the
// band's spectrum is searched for the plan's pattern of carriers shifted
// by one error (every carrier moves by its own RF frequency times it),
// then the error is refined and followed from the discriminators' means
// of the keyed channels, as ppm of their RF frequencies.
//
// Sign: positive when the receiver's clock runs fast, as rtl_sdr's -p
// takes it: a carrier at f then appears f * ppm / 1e6 low in the band.
#pragma once

#include <cstddef>
#include <vector>

namespace ltr {

class BandPower;

class FrequencyErrorEstimator {
 public:
  // `usable[i]` false: channel i is not in the band and takes no part.
  FrequencyErrorEstimator(std::vector<double> rfHz, std::vector<bool> usable, double centreHz, double startPpm,
                          bool fixed);

  bool known() const { return known_; }
  double ppm() const { return ppm_; }
  // Where channel i's carrier sits in the band at the present estimate.
  double offsetHz(std::size_t i) const { return rf_[i] - centre_ - rf_[i] * ppm_ * 1e-6; }
  // Carrier well above the noise at the present estimate (spectrum).
  bool keyed(std::size_t i) const { return keyed_[i]; }
  double levelDb(std::size_t i) const { return levelDb_[i]; }

  // After each new frame of the band's spectrum.
  void onSpectrum(const BandPower& s);
  // Each channel's discriminator mean in Hz over a stretch of `seconds`
  // (NaN where unknown).
  void track(const std::vector<double>& meanHz, double seconds);

  // How far the search looks either way.
  static constexpr double kMaxPpm = 200.0;

 private:
  struct Score {
    int keyed = 0;
    double strength = 0;
  };
  Score score(const BandPower& s, double ppm) const;
  void search(const BandPower& s);
  double refine(const BandPower& s, double ppm) const;
  void updateKeyed(const BandPower& s);

  std::vector<double> rf_;
  std::vector<bool> usable_;
  double centre_;
  double ppm_;
  bool fixed_;
  bool known_;
  std::vector<bool> keyed_;
  std::vector<double> levelDb_;
  double minRf_ = 0;
  std::size_t framesSinceSearch_ = 0;
};

}  // namespace ltr
