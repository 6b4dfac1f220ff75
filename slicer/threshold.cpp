#include "slicer/threshold.h"

#include <cmath>

namespace ltr {

LevelTracker::LevelTracker(double sampleRate, double bitRate, const ThresholdTuning& t) {
  const double samples = t.followBits * sampleRate / bitRate;
  follow_ = static_cast<float>(1.0 - std::exp(-1.0 / samples));
  creep_ = static_cast<float>(1.0 - std::exp(-1.0 / (samples * t.creepRatio)));
}

}  // namespace ltr
