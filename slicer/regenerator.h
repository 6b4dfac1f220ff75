// Bit regenerator: decides each bit where the matched filter peaks, half a
// bit after the data filter's zero crossings, on a clock kept in step by
// the comparator's edges, and re-dates every change of decision on that
// clock. Noise then moves a decision only when it flips the bit, not the
// edge times that bit recovery cuts into samples (a sixth of a bit of
// jitter already costs it a sample). The transmitter's and the data
// filter's low-passes leak a little of each bit into its neighbours'
// decisions; the regenerator learns that leak from its own decisions and
// takes it out: the last bit as decided, the next as its sample shows it.
// What the decisions leave over also places their threshold, steadier than
// the levels' mid-point.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

#include "slicer/comparator.h"

namespace ltr {

class BitRegenerator {
 public:
  // samplesPerBit at the filtered rate; gain: the clock's pull per edge;
  // rateGain: the pull of each edge on the bit period itself, which lets
  // the clock follow a site a few per cent off the timer's bit rate with
  // its decisions still in the middle of the bits; leakFollow: how fast
  // the neighbours' leak is learned, per decision (0: not taken out).
  BitRegenerator(double samplesPerBit, double gain = 0.2, double rateGain = 0.0, double leakFollow = 0.0)
      : nominal_(samplesPerBit),
        period_(samplesPerBit),
        gain_(gain),
        rateGain_(rateGain),
        leakFollow_(static_cast<float>(leakFollow)) {}

  // A comparator edge at `position` (filtered samples).
  void edge(double position) {
    if (!locked_) {
      centre_ = position + 0.5 * period_;
      lastEdge_ = position;
      locked_ = true;
      return;
    }
    double err = std::remainder(position + 0.5 * period_ - centre_, period_);
    centre_ += (fastEdges_ > 0 ? fastGain_ : gain_) * err;
    if (fastEdges_ > 0) --fastEdges_;
    // err is the drift since the last edge: per bit, it is the period's error.
    const double bits = std::max(1.0, std::round((position - lastEdge_) / period_));
    lastEdge_ = position;
    period_ = std::clamp(period_ + rateGain_ * err / bits, nominal_ * kFastest, nominal_ * kSlowest);
  }

  // Whether sample `index` is due for a decision.
  bool due(double index) const { return locked_ && index >= centre_; }

  // Filtered sample `index` with its threshold; a decision that changes
  // the bit gives an edge dated at the start of the bit. `swing` (the
  // levels' distance; 0 while no data passes) scales the leak taken out,
  // and `next` is the next decision's sample less the threshold.
  std::optional<SlicerEdge> sample(double index, float x, float thr, float swing = 0, float next = 0) {
    std::optional<SlicerEdge> out;
    if (locked_ && index >= centre_) {
      const double frac = centre_ - (index - 1.0);  // in (0, 1]
      const float xi = previous_ + static_cast<float>(frac) * (x - previous_);
      const float ref = reference(thr, swing);
      const float at = xi - ref;
      const float before = level_ ? 1.0f : -1.0f;
      const float after = next + thr - ref > 0 ? 1.0f : -1.0f;
      const bool bit = at > swing * (leakBefore_ * before + leakAfter_ * after);
      // A sample far outside the swing (the levels just restarted or
      // stepped) teaches nothing.
      if (leakFollow_ > 0 && swing > 0) {
        if (std::fabs(at) < kOutside * swing) learnLeak(at / swing, before, bit ? 1.0f : -1.0f, swing);
        else lastAt_ = 0;
      }
      if (bit != level_) {
        level_ = bit;
        out = SlicerEdge{bit, centre_ - 0.5 * period_};
      }
      centre_ += period_;
      // A clock left behind (no edges for a long while) restarts at the next edge.
      if (centre_ < index) locked_ = false;
    }
    previous_ = x;
    return out;
  }

  // The next decision at `centre`, from a sync found in the audio.
  // The edges after it pull harder: a sync's timing is taken from nine
  // noisy points, the edges after it refine it.
  // `period`, when given, is the bit period to start from (the site's, as
  // learned); otherwise the clock keeps its own, or the timer's if it had
  // none.
  void setNextCentre(double centre, int fastEdges = 0, double fastGain = 0.5, double period = 0) {
    if (period > 0) period_ = std::clamp(period, nominal_ * kFastest, nominal_ * kSlowest);
    else if (!locked_) period_ = nominal_;
    centre_ = centre;
    lastEdge_ = centre - 0.5 * period_;
    locked_ = true;
    fastEdges_ = fastEdges;
    fastGain_ = fastGain;
  }
  bool locked() const { return locked_; }
  bool cancelsLeak() const { return leakFollow_ > 0; }
  double period() const { return period_; }
  double nextCentre() const { return centre_; }

 private:
  // The threshold the decisions are taken against. The levels' mid-point
  // moves with the data's pattern (a run of equal bits sits at full level,
  // a lone bit short of it) by about 5 % of the swing rms, 2 % on average;
  // while the leak is learned, the decisions' own residue sets it instead,
  // starting from the levels' and back to them should they move away (a
  // step) or data stop passing.
  float reference(float thr, float swing) {
    if (leakFollow_ <= 0 || swing <= 0) {
      referenced_ = false;
      return thr;
    }
    if (!referenced_ || std::fabs(reference_ - thr) > kReferenceReach * swing) reference_ = thr;
    referenced_ = true;
    return reference_;
  }

  // The last decision's sample (in swings) against its own bit and both
  // neighbours, now that the later one is decided: least mean squares.
  // A swing that has just collapsed (a restart) would make any sample
  // huge: the samples and the learned shares stay within sane bounds.
  void learnLeak(float at, float before, float bit, float swing) {
    const float e = lastAt_ - (leakOwn_ * before + leakBefore_ * lastBefore_ + leakAfter_ * bit);
    if (referenced_) reference_ += kReferenceFollow * e * swing;
    leakOwn_ = std::clamp(leakOwn_ + leakFollow_ * e * before, 0.1f, 1.0f);
    leakBefore_ = std::clamp(leakBefore_ + leakFollow_ * e * lastBefore_, -kMaxLeak, kMaxLeak);
    leakAfter_ = std::clamp(leakAfter_ + leakFollow_ * e * bit, -kMaxLeak, kMaxLeak);
    lastAt_ = std::clamp(at, -1.5f, 1.5f);
    lastBefore_ = before;
  }
  static constexpr float kMaxLeak = 0.15f;
  // Per decision, and how far from the levels' mid-point (in swings).
  // Measured, 90 % point of continuous Regular, no voice, 4000 frames:
  // 0.01, 0.02 and 0.03 gained 1 % of frames from 5 to 8 dB alike, about
  // 0.1 dB; reach 0.1 less, 0.2 and 0.4 alike.
  static constexpr float kReferenceFollow = 0.02f;
  static constexpr float kReferenceReach = 0.2f;
  static constexpr float kOutside = 1.5f;

  // The bit period stays within 2 % slower and 3.5 % faster than the
  // timer's: 292 to 308 bit/s.
  static constexpr double kSlowest = 1.0 / 0.98, kFastest = 1.0 / 1.035;
  double nominal_;
  double period_;
  double gain_;
  double rateGain_;
  double lastEdge_ = 0;
  double centre_ = 0;
  bool locked_ = false;
  int fastEdges_ = 0;
  double fastGain_ = 0.5;
  bool level_ = false;
  float previous_ = 0;  // the last sample, before any threshold
  float leakFollow_;
  // Each bit's own share of the swing in its decision, and the last and
  // next bits' shares.
  float leakOwn_ = 0.5f, leakBefore_ = 0, leakAfter_ = 0;
  float lastAt_ = 0, lastBefore_ = 0;
  float reference_ = 0;
  bool referenced_ = false;
};

}  // namespace ltr
