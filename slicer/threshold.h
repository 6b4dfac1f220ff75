// The slicer's threshold: half-way between the signal's own high and low
// levels, each followed only while the signal is on its side. A plain DC
// blocker would bend long runs of equal bits; this keeps the threshold
// where it was through a run, yet follows DC offset (tuning error), level
// steps and fades within a few bits.
#pragma once

namespace ltr {

struct ThresholdTuning {
  double followBits = 6.0;  // time constant of the level on its own side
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
  void update(float x, bool above) {
    if (!started_) {
      high_ = low_ = x;
      started_ = true;
    }
    if (above) {
      high_ += follow_ * (x - high_);
      low_ += creep_ * (x - low_);
    } else {
      low_ += follow_ * (x - low_);
      high_ += creep_ * (x - high_);
    }
  }

  // Starts again from one level: after a step down the old far level can
  // sit beyond the whole new swing, and nothing would ever cross.
  void restart(float x) { high_ = low_ = x; }
  // Both levels at once, as a sync found in the audio shows them.
  void set(float high, float low) {
    high_ = high;
    low_ = low;
    started_ = true;
  }

  float threshold() const { return 0.5f * (high_ + low_); }
  float swing() const { return high_ - low_; }
  float high() const { return high_; }
  float low() const { return low_; }

 private:
  float follow_;
  float creep_;
  float high_ = 0;
  float low_ = 0;
  bool started_ = false;
};

}  // namespace ltr
