#include "sdr/frequency_error.h"

#include <algorithm>
#include <cmath>

#include "sdr/band_power.h"

namespace ltr {

namespace {

// A carrier's power is taken over this much either side of where it
// should be: the data's deviation and a little tuning error.
constexpr double kCarrierHalfHz = 5000.0;
// Keyed: its bins stand this far above the noise floor (6 dB). A channel
// that decodes at all stands higher.
constexpr double kKeyedRatio = 4.0;
// The error found: the loop follows it with this time constant, quick at
// first, then slow enough to average the data out of the mean.
constexpr double kFollowSeconds = 1.0;
// Once known, the band is searched again now and then, in case the carriers
// heard then were not the site's.
constexpr std::size_t kResearchFrames = 100;
constexpr std::uint64_t kFramesBeforeSearch = 10;

}  // namespace

FrequencyErrorEstimator::FrequencyErrorEstimator(std::vector<double> rfHz, std::vector<bool> usable, double centreHz,
                                                 double startPpm, bool fixed)
    : rf_(std::move(rfHz)),
      usable_(std::move(usable)),
      centre_(centreHz),
      ppm_(startPpm),
      fixed_(fixed),
      known_(fixed),
      keyed_(rf_.size(), false),
      levelDb_(rf_.size(), 0.0) {
  minRf_ = 1e300;
  for (std::size_t i = 0; i < rf_.size(); ++i)
    if (usable_[i]) minRf_ = std::min(minRf_, std::fabs(rf_[i]));
}

FrequencyErrorEstimator::Score FrequencyErrorEstimator::score(const BandPower& s, double ppm) const {
  Score out;
  const double floor = std::max(s.floor(), 1e-30);
  const double edge = 0.5 * s.binHz() * static_cast<double>(s.size()) - kCarrierHalfHz;
  for (std::size_t i = 0; i < rf_.size(); ++i) {
    if (!usable_[i]) continue;
    const double at = rf_[i] - centre_ - rf_[i] * ppm * 1e-6;
    // An error that puts the channel beyond the band says nothing of it.
    if (std::fabs(at) > edge) continue;
    const double ratio = s.power(at - kCarrierHalfHz, at + kCarrierHalfHz) / floor;
    if (ratio > kKeyedRatio) {
      ++out.keyed;
      out.strength += std::min(ratio, 1e6);
    }
  }
  return out;
}

void FrequencyErrorEstimator::updateKeyed(const BandPower& s) {
  const double floor = std::max(s.floor(), 1e-30);
  for (std::size_t i = 0; i < rf_.size(); ++i) {
    if (!usable_[i]) continue;
    const double at = offsetHz(i);
    const double ratio = s.power(at - kCarrierHalfHz, at + kCarrierHalfHz) / floor;
    keyed_[i] = ratio > kKeyedRatio;
    levelDb_[i] = 10.0 * std::log10(std::max(ratio, 1e-3));
  }
}

void FrequencyErrorEstimator::search(const BandPower& s) {
  if (minRf_ >= 1e300) return;
  // Steps of a bin at the highest channel, across the whole range (the
  // power centres refine it).
  double maxRf = 0;
  for (std::size_t i = 0; i < rf_.size(); ++i)
    if (usable_[i]) maxRf = std::max(maxRf, std::fabs(rf_[i]));
  const double step = s.binHz() / maxRf * 1e6;
  Score best;
  std::size_t bestAt = 0;
  std::vector<int> keyed;
  for (double p = -kMaxPpm; p <= kMaxPpm; p += step) {
    const Score sc = score(s, p);
    if (sc.keyed > best.keyed || (sc.keyed == best.keyed && sc.strength > best.strength)) {
      best = sc;
      bestAt = keyed.size();
    }
    keyed.push_back(sc.keyed);
  }
  if (best.keyed == 0) return;
  const double bestPpm = -kMaxPpm + step * static_cast<double>(bestAt);
  // One place only: another error that puts as many channels on carriers
  // (a lone carrier that could be either of two channels) leaves it open.
  std::size_t from = bestAt, to = bestAt;
  while (from > 0 && keyed[from - 1] == best.keyed) --from;
  while (to + 1 < keyed.size() && keyed[to + 1] == best.keyed) ++to;
  for (std::size_t k = 0; k < keyed.size(); ++k)
    if (keyed[k] == best.keyed && (k < from || k > to)) return;
  const double cluster = (kCarrierHalfHz + 2.0 * s.binHz()) / minRf_ * 1e6;
  if (known_) {
    const Score now = score(s, ppm_);
    if (best.keyed <= now.keyed || std::fabs(bestPpm - ppm_) <= cluster) return;
  }
  ppm_ = refine(s, bestPpm);
  known_ = true;

}

double FrequencyErrorEstimator::refine(const BandPower& s, double ppm) const {
  // Every keyed carrier's power fills the window over a range of errors:
  // its power's centre says where within it the carrier is.
  const double floor = s.floor();
  const double edge = 0.5 * s.binHz() * static_cast<double>(s.size()) - kCarrierHalfHz;
  double sum = 0;
  int n = 0;
  for (std::size_t i = 0; i < rf_.size(); ++i) {
    if (!usable_[i]) continue;
    const double at = rf_[i] - centre_ - rf_[i] * ppm * 1e-6;
    if (std::fabs(at) > edge) continue;
    if (s.power(at - kCarrierHalfHz, at + kCarrierHalfHz) / std::max(floor, 1e-30) <= kKeyedRatio) continue;
    const double off = s.centroid(at - kCarrierHalfHz, at + kCarrierHalfHz, floor) - at;
    sum += -off / rf_[i] * 1e6;
    ++n;
  }
  return n > 0 ? ppm + sum / n : ppm;
}

void FrequencyErrorEstimator::onSpectrum(const BandPower& s) {
  // A few frames first: one frame's bins are too noisy to tell a carrier.
  if (!fixed_ && s.frames() >= kFramesBeforeSearch && (!known_ || ++framesSinceSearch_ >= kResearchFrames)) {
    framesSinceSearch_ = 0;
    search(s);
  }
  updateKeyed(s);
}

void FrequencyErrorEstimator::track(const std::vector<double>& meanHz, double seconds) {
  if (fixed_ || !known_) return;
  double sum = 0;
  int n = 0;
  for (std::size_t i = 0; i < rf_.size(); ++i) {
    if (!usable_[i] || !keyed_[i] || !std::isfinite(meanHz[i])) continue;
    // A carrier above the mixer means the error is smaller than thought.
    sum += -meanHz[i] / rf_[i] * 1e6;
    ++n;
  }

  if (n == 0) return;
  ppm_ += std::min(1.0, seconds / kFollowSeconds) * sum / n;
}

}  // namespace ltr
