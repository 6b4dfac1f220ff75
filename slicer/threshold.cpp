#include "slicer/threshold.h"

#include <algorithm>
#include <cmath>

namespace ltr {

LevelTracker::LevelTracker(double sampleRate, double bitRate, const ThresholdTuning& t) {
  const double samples = t.followBits * sampleRate / bitRate;
  follow_ = static_cast<float>(1.0 - std::exp(-1.0 / samples));
  const double settled = std::max(t.settledBits, t.followBits) * sampleRate / bitRate;
  settled_ = static_cast<float>(1.0 - std::exp(-1.0 / settled));
  highGain_ = lowGain_ = follow_;
  stepShare_ = static_cast<float>(t.stepShare);
  creep_ = static_cast<float>(1.0 / t.creepRatio);
}

}  // namespace ltr
