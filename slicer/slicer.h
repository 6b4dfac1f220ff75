// The software slicer: discriminator audio in, the two-level signal that a
// hardware slicer would put on the pin out, as edges in timer counts since
// the start of the audio. Audio above the threshold sets the pin to 1.
//
//   audio -> DataFilter -> SyncAcquirer (look-ahead) -> LevelTracker/
//         HysteresisComparator/BitRegenerator -> edge times -> CarrierDetector
//         -> EdgeSink
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "slicer/acquire.h"
#include "slicer/carrier.h"
#include "slicer/comparator.h"
#include "slicer/filter.h"
#include "slicer/regenerator.h"
#include "slicer/threshold.h"
#include "slicer/timer_rate.h"

namespace ltr {

constexpr double kTimerHz = static_cast<double>(kTimerCountsPerSecond);

struct SlicerTuning {
  DataFilterTuning filter;
  ThresholdTuning threshold;
  CarrierTuning carrier;
  AcquireTuning acquire;
  float hysteresis = 0.12f;  // of the high-low swing
  bool regenerate = true;    // re-date edges on the recovered bit clock
  // The recovered clock's pull on its own bit period, per edge, and how
  // fast the site's bit period is learned from it while data passes (a
  // sync that starts a transmission starts the clock at that period).
  // Measured, Regular, voice at the data's level, 90 % point at 295 /
  // 297.9 / 305 bit/s: without either 11.6 / 7.66 / none; 0.02 with the
  // period from nominal at every sync 7.75 (297.9), 8.33 (305); with the
  // site's period, 0.02: 7.76 / 7.86 (297.9 / 305); 0.005: 7.69 / 7.71 /
  // 7.83; 0.002: 7.69 / 7.70 / 7.83. Learning rate 0.002 and 0.01 alike.
  double clockRateGain = 0.005;
  // An edge counts towards the data-carrier verdict only while half the
  // data band's swing is at least this share of the audio's rms: voice,
  // nearly all above 300 Hz, leaves next to nothing in the data band, yet
  // its pitch can tick like the control stream's bits. Measured 10 h of
  // voice without data at the data's level, seeds 7 and 8: without this
  // 13 and 3 false frames (the wider rate range lets more pitches tick),
  // with 0.05 or 0.1 no edge passed at all; 90 % point at 297.9 / 305
  // bit/s: 0.05 7.71 / 7.83 dB, 0.1 7.74 / 7.90 dB.
  double gateShare = 0.05;
  double siteFollow = 0.01;
  // How fast the bit regenerator learns the leak of each bit into its
  // neighbours' decisions, which it then takes out (0: it does not).
  // Measured with the levels settling over 48 bits, 90 % point of
  // continuous Regular, no voice: 0 7.26 dB, 0.0003 7.12, 0.001 7.13,
  // 0.003 7.16, 0.01 7.32; learned also on the noise between
  // transmissions, 0.001 7.75.
  double leakFollow = 0.001;
};

class SlicerTrace;

class SoftwareSlicer {
 public:
  SoftwareSlicer(double sampleRate, EdgeSink& out, const SlicerTuning& t = {});
  ~SoftwareSlicer();
  SoftwareSlicer(const SoftwareSlicer&) = delete;
  SoftwareSlicer& operator=(const SoftwareSlicer&) = delete;

  // Per-sample CSV trace (input, filtered, threshold, output); off unless set.
  void setTrace(std::unique_ptr<SlicerTrace> trace);

  void process(const float* samples, std::size_t n);
  // End of the audio: passes on what the carrier detector still holds.
  void finish();

  // Timer counts at the end of the audio consumed so far.
  std::uint64_t countsSoFar() const;
  // Timer counts before which every edge has been passed on: the decision
  // path and the carrier detector's window hold the newest audio back.
  std::uint64_t passedCounts() const;
  double sampleRate() const { return filter_.inputRate(); }
  const CarrierDetector& carrier() const { return carrier_; }
  // NaN or infinite input samples, replaced before they reached any state.
  std::uint64_t nonFiniteSamples() const { return filter_.nonFinite(); }

 private:
  double countsOf(double filteredPosition) const;
  // The decision path, `delay()` samples behind the newest.
  void decide(std::uint64_t index, float x, float raw);
  void applyFix(const SyncFix& fix, std::uint64_t index, float x);

  DataFilter filter_;
  SyncAcquirer acquirer_;
  bool acquire_;
  AcquireTuning acquireTuning_;
  // The decimated input's mean and power, for how loud the audio is.
  float loudnessFollow_;
  float rawMean_ = 0, rawPower_ = 0;
  double gateShare_;
  bool haveAgreed_ = false;
  double lastAgreed_ = 0;
  // Syncs found but not yet reached by the decisions, oldest first.
  std::array<SyncFix, 4> pending_{};
  std::size_t pendingCount_ = 0;
  void queueFix(const SyncFix& fix);
  LevelTracker tracker_;
  HysteresisComparator comparator_;
  CarrierDetector carrier_;
  bool regenerate_;
  BitRegenerator regenerator_;
  double sitePeriod_;
  double siteFollow_;
  std::unique_ptr<SlicerTrace> trace_;
  std::vector<float> filtered_;
  std::vector<float> raw_;
  std::vector<float> rawDelayed_;  // the trace's input, as delayed as the decisions
  std::uint64_t index_ = 0;  // filtered samples so far
  std::uint64_t decided_ = 0;  // filtered samples through the decision path
  double countsPerFiltered_;
  double lastEdge_ = 0;
  std::uint64_t lastFlip_ = 0;
  std::uint64_t restartAfter_;
  float mean_ = 0;
  float meanFollow_;
};

}  // namespace ltr
