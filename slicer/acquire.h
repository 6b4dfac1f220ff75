// Sync acquisition: finds the 9-bit sync word in the filtered audio by
// correlation and takes the bit timing, the threshold, the swing and the
// polarity from it at once, so that the first frame after any lead-in is
// sliced as well as the tenth. The slicer delays its decisions by a little
// more than a sync (the look-ahead), so that a sync found here is applied
// before its first bit is decided.
//
// The correlation is taken at the nine bit centres only (cheap enough for
// thousands of times real time): for the last centre at every filtered
// sample, r = normalised correlation of the nine interpolated samples with
// what the data filter makes of the sync word among neutral bits. A peak
// of |r| above the minimum, kept for half a bit, is a sync; its fit
// x = a s + c gives the threshold c, the swing 2|a| and the polarity.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "slicer/filter.h"

namespace ltr {

// Measured with tools/quality acquire and sweep (tools/quality/results);
// "gap" is the 90 % point with voice at the data's level minus the ideal
// detector's, 2000 frames a point, continuous streams / isolated 4-frame
// transmissions, Regular then Passport.
struct AcquireTuning {
  bool enabled = true;
  // |r| of a sync. Carrier at a data level, clean, voice: all frames
  // 0.8: 89 %, 0.85: 97.6 %, 0.9: 99.1 %, 0.95: 99.0 %. Gaps 0.9: 1.61 /
  // 2.74 and 1.80 / 2.48 dB; 0.92: 1.60 / 2.73, 1.79 / 2.45; 0.93: 1.58 /
  // 2.74, 1.79 / 2.46; no false frame in 10 h of noise or voice with any.
  double minCorrelation = 0.93;
  // Decisions run this far behind the audio: a sync, nine bits, and half a
  // bit to see its peak pass.
  double lookaheadBits = 12.0;
  // A sync counts only when its amplitude is at least this share of the
  // audio's own rms (over about `loudnessBits`): the control stream is most
  // of what a receiver puts below 300 Hz, while voice, which can wiggle like
  // a sync in what the data filter lets through, is nearly all above it.
  // Measured 10 h of voice without data at the data's level, seed 7: 3
  // false frames without this, 0 with it (seeds 7 and 8); the syncs found in
  // voice reach 0.03 at most.
  double minShare = 0.1;
  double loudnessBits = 8.0;
  // A sync replaces what the slicer follows when its timing is more than
  // this part of a bit off, its threshold more than this part of its swing
  // away, or the swing outside these ratios...
  double phaseTolerance = 0.15;
  double levelTolerance = 0.2;
  double swingLow = 0.6, swingHigh = 1.6;
  // ...and, while the carrier detector passes a stream and within this many
  // bits of a sync that agreed with it or re-timed it, only when it fits at
  // least this well. Gaps: without this 1.91 / 2.92 and 2.06 / 3.20 dB;
  // 0.95: 1.67 / 2.77, 1.87 / 2.84; 0.97: 1.61 / 2.69, 1.80 / 2.46;
  // 0.99: 1.64 / 2.99, 1.82 / 2.63 (without the detector's part, isolated
  // transmissions lost 0.2-0.4 dB more: noise makes syncs that agree).
  double streamBits = 80.0;
  double streamCorrelation = 0.97;
  // A sync whose threshold is this share of its swing away from the one
  // followed, or whose swing is this share off, is another transmitter
  // keyed up over the end of the stream: it needs only the plain minimum
  // (0: never). First frames at 12 dB with voice, transmit filter 4th
  // order at 180 Hz: 0: 94.5 %, 0.2-0.5: 96.25-96.5 %; isolated Regular gap
  // 2.51 -> 2.34 dB; continuous Passport / Multi-Net 90 % points 0.2:
  // +0.06 / +0.07 dB, 0.5: 0.0 / +0.03 dB.
  double newLevelShare = 0.5;
};

struct SyncFix {
  double firstCentre;  // filtered position where the sync's first bit is decided
  float threshold;
  float swing;  // full high-low of a long run
  bool inverted;  // a 1 bit above the threshold
  float correlation;
};

class SyncAcquirer {
 public:
  static constexpr int kSyncBits = 9;

  SyncAcquirer(double inputRate, const DataFilterTuning& f, const AcquireTuning& t = {});

  // Filtered sample `index` (consecutive from 0); true once a peak is
  // over, its fix then in fix(). (No optional returned: at thousands of
  // times real time, writing one back on every sample costs.)
  bool push(std::uint64_t index, float x);
  const SyncFix& fix() const { return fix_; }
  // The filtered sample `index`, at most delay() older than the newest.
  float at(std::uint64_t index) const { return ring_[index & mask_]; }
  // Interpolated, `position` within the last delay() samples.
  float at(double position) const {
    const double whole = std::floor(position);
    const auto i = static_cast<std::uint64_t>(whole);
    const float a = ring_[i & mask_];
    return a + static_cast<float>(position - whole) * (ring_[(i + 1) & mask_] - a);
  }
  std::size_t delay() const { return delay_; }
  double samplesPerBit() const { return period_; }
  // Looks for the sync on this bit period (filtered samples a bit) from
  // now on: the site's, once learned, within a few per cent of the timer's.
  void setSamplesPerBit(double period);

 private:
  float rAt(float cov, float var) const;

  double period_;
  // The nine points behind the newest sample: whole samples back and the
  // weight of the one before, the same at every sample.
  std::array<std::size_t, kSyncBits> back_{};
  std::array<float, kSyncBits> weight_{};
  std::array<float, kSyncBits> template_{};
  float templateMean_ = 0;
  float templateNorm_ = 0;  // sum of (s - mean)^2
  double minR2_;
  std::size_t delay_;
  std::vector<float> ring_;
  std::size_t mask_;
  float lastCov_ = 0, lastVar_ = 0;
  // The best candidate of the present peak.
  bool inPeak_ = false;
  std::uint64_t bestIndex_ = 0;
  float bestAbs_ = 0;
  float bestBefore_ = 0, bestAfter_ = 0;
  bool needAfter_ = false;
  float bestA_ = 0, bestC_ = 0, bestR_ = 0;
  SyncFix fix_{};
};

}  // namespace ltr
