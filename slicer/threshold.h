// The slicer's threshold: half-way between the signal's own high and low
// levels, each followed only while the signal is on its side. A plain DC
// blocker would bend long runs of equal bits; this keeps the threshold
// where it was through a run, yet follows DC offset (tuning error), level
// steps and fades within a few bits.
#pragma once

#include <algorithm>
#include <cmath>

namespace ltr {

struct ThresholdTuning {
  double followBits = 6.0;  // time constant of the level on its own side
  // A level settled on a long stream averages over more: the time constant
  // grows from followBits, as a plain mean of the samples since the data
  // began or the last start, up to this. Measured, 90 % point of
  // continuous Regular, no voice: 6 (no settling) 7.60 dB, 24 7.30,
  // 48 7.26, 96 7.26, 200 7.26.
  double settledBits = 48.0;
  // A settled level this share of the swing away from the quick one is
  // left behind by a step: both start again from the quick ones. Measured
  // as above, with the regenerator's leak cancelling: never 7.13 dB, 0.15
  // 7.27 (noise trips it), 0.25 7.01, 0.4 6.99.
  double stepShare = 0.25;
  // The far level creeps towards the signal this much slower, so that a
  // signal that never crosses (a large DC step) still pulls the threshold.
  double creepRatio = 40.0;
  // No flip for this long is no control stream (it has a sync every 40 to
  // 68 bits): the tracker restarts from the signal's recent mean.
  double restartBits = 30.0;
  double meanBits = 4.0;
};

class LevelTracker {
 public:
  LevelTracker(double sampleRate, double bitRate, const ThresholdTuning& t = {});

  // Feeds one filtered sample; `above` is the comparator's present state.
  // The levels settle only while `settle` holds (data passes): a lead or
  // noise before the data leaves them quick.
  void update(float x, bool above, bool settle = true) {
    if (!started_) {
      high_ = low_ = quickHigh_ = quickLow_ = x;
      started_ = true;
    }
    if (above) {
      const float g = gain(highGain_);
      high_ += g * (x - high_);
      low_ += creep_ * g * (x - low_);
      quickHigh_ += follow_ * (x - quickHigh_);
      quickLow_ += creep_ * follow_ * (x - quickLow_);
    } else {
      const float g = gain(lowGain_);
      low_ += g * (x - low_);
      high_ += creep_ * g * (x - high_);
      quickLow_ += follow_ * (x - quickLow_);
      quickHigh_ += creep_ * follow_ * (x - quickHigh_);
    }
    // The quick levels, followed as if never settled, show a step (another
    // transmitter, a fade) long before the settled ones would follow it.
    const float off = stepShare_ * (quickHigh_ - quickLow_);
    if (!settle || std::fabs(quickHigh_ - high_) > off || std::fabs(quickLow_ - low_) > off) {
      high_ = quickHigh_;
      low_ = quickLow_;
      unsettle();
    }
  }

  // Starts again from one level: after a step down the old far level can
  // sit beyond the whole new swing, and nothing would ever cross.
  void restart(float x) {
    high_ = low_ = quickHigh_ = quickLow_ = x;
    unsettle();
  }
  // Both levels at once, as a sync found in the audio shows them.
  void set(float high, float low) {
    high_ = quickHigh_ = high;
    low_ = quickLow_ = low;
    started_ = true;
    unsettle();
  }

  float threshold() const { return 0.5f * (high_ + low_); }
  float swing() const { return high_ - low_; }
  float high() const { return high_; }
  float low() const { return low_; }

 private:
  // 1/n from followBits' gain down to settledBits': g' = g / (1 + g).
  float gain(float& g) const {
    const float now = g;
    if (g > settled_) g = std::max(settled_, g / (1.0f + g));
    return now;
  }
  void unsettle() { highGain_ = lowGain_ = follow_; }

  float follow_;
  float settled_;
  float highGain_;
  float lowGain_;
  float creep_;
  float stepShare_;
  float high_ = 0;
  float low_ = 0;
  float quickHigh_ = 0;
  float quickLow_ = 0;
  bool started_ = false;
};

}  // namespace ltr
