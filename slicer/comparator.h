// Comparator with hysteresis. An edge is committed when the signal leaves
// the hysteresis band, but it is dated where the signal crossed the
// threshold itself, interpolated between samples: the band keeps noise
// from chattering, the crossing keeps the timing.
#pragma once

#include <cstdint>
#include <optional>

namespace ltr {

struct SlicerEdge {
  bool level;
  double position;  // in filtered samples since start, fractional
};

class HysteresisComparator {
 public:
  explicit HysteresisComparator(float hysteresis = 0.12f) : hysteresis_(hysteresis) {}

  // x: filtered sample number `index`; thr and swing from the level tracker.
  std::optional<SlicerEdge> step(std::uint64_t index, float x, float thr, float swing) {
    const float d = x - thr;
    if (havePrevious_ && ((d >= 0) != (previous_ >= 0))) {
      const float span = previous_ - d;
      const double frac = span != 0.0f ? static_cast<double>(previous_ / span) : 0.5;
      crossing_ = static_cast<double>(index - 1) + frac;
    }
    previous_ = d;
    havePrevious_ = true;
    const float half = 0.5f * hysteresis_ * (swing > 0 ? swing : 0);
    if (!state_ && d > half) return flip(true, index);
    if (state_ && d < -half) return flip(false, index);
    return std::nullopt;
  }

  bool state() const { return state_; }

  // A new threshold taken from elsewhere: the state follows the side the
  // signal is on now, with no edge, so the jump itself is not dated as one.
  void resync(std::uint64_t index, float d) {
    state_ = d >= 0;
    previous_ = d;
    havePrevious_ = true;
    crossing_ = static_cast<double>(index);
  }

 private:
  SlicerEdge flip(bool level, std::uint64_t index) {
    state_ = level;
    // A crossing older than the sample before is stale (the band was left
    // after a slow drift); date the edge now instead.
    const double at = crossing_ >= static_cast<double>(index) - 64.0 ? crossing_
                                                                     : static_cast<double>(index);
    return SlicerEdge{level, at};
  }

  float hysteresis_;
  bool state_ = false;
  bool havePrevious_ = false;
  float previous_ = 0;
  double crossing_ = 0;
};

}  // namespace ltr
