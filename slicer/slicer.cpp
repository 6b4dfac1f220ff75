#include "slicer/slicer.h"

#include <algorithm>
#include <cmath>

#include "slicer/trace.h"

namespace ltr {

namespace {

// After a sync re-times the clock, this many edges pull it this hard (the
// tracking gain is 0.2): voice at the data's level moves a sync's peak by up
// to a fifth of a bit. Measured (2000 frames, voice at data level, gap of the
// 90 % point to the ideal, continuous / isolated, Regular and Passport):
//   none:     1.61 / 2.69, 1.80 / 2.46, 8 stray edges in the voice test
//   8, 0.5:   1.65 / 2.72, 1.80 / 2.46
//   16, 0.35: 1.61 / 2.72, 1.80 / 2.48, at most 6 stray edges
constexpr int kFastEdges = 16;
constexpr double kFastGain = 0.35;

// A sync this many bits ago still shows data passing: the longest frame
// and a few bits. Measured, 90 % point without voice, Regular / Passport
// / Multi-Net: 76 bits 7.07 / 7.65 / 7.68 dB, 110 7.61 / 7.64 (Passport,
// Multi-Net), 160 7.08 / 7.58 / 7.60; but from 110 bits on the levels
// are still settled on the last transmission when the next keys up: first
// frames of isolated transmissions at 12 dB, 8 kHz, Regular / Passport,
// and clean with voice, Passport, 48 kHz: 76 bits 98.50 / 99.00 / 98.25 %,
// 160 97.25 / 98.25 / 97.75 %.
constexpr double kDataBits = 76.0;

// The sync finder follows the site's bit period once it is this share off.
constexpr double kRetuneShare = 0.002;

CarrierTuning withPayload(const SlicerTuning& t) {
  CarrierTuning c = t.carrier;
  c.regenerated = t.regenerate;
  return c;
}
}  // namespace

SoftwareSlicer::SoftwareSlicer(double sampleRate, EdgeSink& out, const SlicerTuning& t)
    : filter_(sampleRate, t.filter),
      acquirer_(sampleRate, t.filter, t.acquire),
      acquire_(t.acquire.enabled),
      acquireTuning_(t.acquire),
      loudnessFollow_(static_cast<float>(t.filter.bitRate / (t.acquire.loudnessBits * filter_.outputRate()))),
      gateShare_(t.gateShare),
      tracker_(filter_.outputRate(), t.filter.bitRate, t.threshold),
      comparator_(t.hysteresis),
      carrier_(out, withPayload(t)),
      regenerate_(t.regenerate),
      regenerator_(filter_.outputRate() / t.filter.bitRate, 0.2, t.clockRateGain, t.leakFollow),
      sitePeriod_(filter_.outputRate() / t.filter.bitRate),
      siteFollow_(t.siteFollow),
      countsPerFiltered_(kTimerHz / filter_.outputRate()),
      restartAfter_(static_cast<std::uint64_t>(t.threshold.restartBits * filter_.outputRate() /
                                               t.filter.bitRate)),
      meanFollow_(static_cast<float>(t.filter.bitRate / (t.threshold.meanBits * filter_.outputRate()))) {}

SoftwareSlicer::~SoftwareSlicer() = default;

void SoftwareSlicer::setTrace(std::unique_ptr<SlicerTrace> trace) {
  trace_ = std::move(trace);
  rawDelayed_.assign(acquirer_.delay() + 1, 0.0f);
}

double SoftwareSlicer::countsOf(double filteredPosition) const {
  return std::max(0.0, filteredPosition * countsPerFiltered_);
}

std::uint64_t SoftwareSlicer::passedCounts() const {
  const double at = countsOf(static_cast<double>(decided_)) - carrier_.delayCounts();
  return at > 0 ? static_cast<std::uint64_t>(at) : 0;
}

std::uint64_t SoftwareSlicer::countsSoFar() const {
  return static_cast<std::uint64_t>(static_cast<double>(filter_.inputCount()) * kTimerHz /
                                    filter_.inputRate());
}

void SoftwareSlicer::process(const float* samples, std::size_t n) {
  const std::size_t room = n / static_cast<std::size_t>(filter_.decimation()) + 1;
  if (filtered_.size() < room) {
    filtered_.resize(room);
    raw_.resize(room);
  }
  const std::size_t m = filter_.process(samples, n, filtered_.data(), raw_.data());
  const std::size_t delay = acquirer_.delay();
  for (std::size_t i = 0; i < m; ++i, ++index_) {
    const float x = filtered_[i];
    // A click (a huge sample) counts as ten times the rms, no more: taken
    // whole, it would hold the loudness up, and the gate shut, for seconds.
    const float limit = 10.0f * std::sqrt(rawPower_) + 1e-6f;
    const float r = std::clamp(raw_[i] - rawMean_, -limit, limit);
    rawMean_ += loudnessFollow_ * r;
    rawPower_ += loudnessFollow_ * (r * r - rawPower_);
    if (acquire_) {
      if (acquirer_.push(index_, x) &&
          0.5 * static_cast<double>(acquirer_.fix().swing) >=
              acquireTuning_.minShare * std::sqrt(static_cast<double>(rawPower_)))
        queueFix(acquirer_.fix());
    } else {
      acquirer_.push(index_, x);
    }
    if (trace_) rawDelayed_[index_ % rawDelayed_.size()] = raw_[i];
    if (index_ >= delay) {
      const std::uint64_t k = index_ - delay;
      decide(k, acquirer_.at(k), trace_ ? rawDelayed_[k % rawDelayed_.size()] : 0.0f);
    }
  }
  carrier_.advance(countsOf(static_cast<double>(decided_)));
}

void SoftwareSlicer::queueFix(const SyncFix& fix) {
  // Two syncs that overlap cannot both be true: keep the better fit.
  if (pendingCount_ > 0) {
    SyncFix& last = pending_[pendingCount_ - 1];
    if (fix.firstCentre - last.firstCentre < SyncAcquirer::kSyncBits * acquirer_.samplesPerBit()) {
      if (std::fabs(fix.correlation) > std::fabs(last.correlation)) last = fix;
      return;
    }
  }
  if (pendingCount_ == pending_.size()) return;
  pending_[pendingCount_++] = fix;
}

void SoftwareSlicer::applyFix(const SyncFix& fix, std::uint64_t index, float x) {
  const double period = acquirer_.samplesPerBit();
  // A sync that agrees with what the slicer already follows changes
  // nothing: in a stream every true sync does.
  const AcquireTuning& t = acquireTuning_;
  const bool phaseOff =
      !regenerator_.locked() ||
      std::fabs(std::remainder(fix.firstCentre - regenerator_.nextCentre(), period)) > t.phaseTolerance * period;
  const auto swing = static_cast<double>(tracker_.swing());
  const auto fixSwing = static_cast<double>(fix.swing);
  const bool levelOff =
      std::fabs(static_cast<double>(fix.threshold - tracker_.threshold())) > t.levelTolerance * fixSwing ||
      swing < fixSwing * t.swingLow || swing > fixSwing * t.swingHigh;
  const bool inStream = carrier_.open() && haveAgreed_ && fix.firstCentre - lastAgreed_ < t.streamBits * period;
  if (!phaseOff && !levelOff) {
    // At a key-up the slicer may already follow the first bits by chance:
    // the detector still wants to know where the transmission begins.
    // First frames at 12 dB, 4th-order 180 Hz transmit filter, 297.9 / 305
    // bit/s, Regular: 97.6 / 96.4 % without this, 98.7 / 97.1 % with it.
    if (!carrier_.open()) carrier_.syncAt(countsOf(fix.firstCentre - 0.5 * period));
    haveAgreed_ = true;
    lastAgreed_ = fix.firstCentre;
    return;
  }
  const bool newLevel =
      t.newLevelShare > 0 &&
      (std::fabs(static_cast<double>(fix.threshold - tracker_.threshold())) > t.newLevelShare * fixSwing ||
       swing < fixSwing * (1.0 - t.newLevelShare) || swing > fixSwing / (1.0 - t.newLevelShare));
  if (inStream && !newLevel && std::fabs(fix.correlation) < t.streamCorrelation) return;
  haveAgreed_ = true;
  lastAgreed_ = fix.firstCentre;
  tracker_.set(fix.threshold + 0.5f * fix.swing, fix.threshold - 0.5f * fix.swing);
  comparator_.resync(index, x - fix.threshold);
  if (regenerate_) regenerator_.setNextCentre(fix.firstCentre, kFastEdges, kFastGain, carrier_.open() ? 0.0 : sitePeriod_);
  carrier_.syncAt(countsOf(fix.firstCentre - 0.5 * period));
  lastFlip_ = index;
}

void SoftwareSlicer::decide(std::uint64_t index, float x, float raw) {
  decided_ = index + 1;
  if (pendingCount_ > 0 &&
      static_cast<double>(index) + 1.0 >= pending_[0].firstCentre - 0.5 * acquirer_.samplesPerBit()) {
    applyFix(pending_[0], index, x);
    for (std::size_t i = 1; i < pendingCount_; ++i) pending_[i - 1] = pending_[i];
    --pendingCount_;
  }
  const float thr = tracker_.threshold();
  // Data passes while syncs keep coming (a control stream has one every 40
  // to 68 bits). Syncs, unlike the carrier detector's verdicts, are dated
  // by the samples alone, whatever blocks the audio came in.
  const bool data = haveAgreed_ && static_cast<double>(index) < lastAgreed_ + kDataBits * acquirer_.samplesPerBit();
  if (auto e = comparator_.step(index, x, thr, tracker_.swing())) {
    const double at = std::max(lastEdge_, countsOf(e->position));
    lastEdge_ = at;
    lastFlip_ = index;
    carrier_.edge(e->level, at,
                  0.5 * static_cast<double>(tracker_.swing()) >= gateShare_ * std::sqrt(static_cast<double>(rawPower_)));
    if (regenerate_) {
      regenerator_.edge(e->position);
      // The site's bit period, learned while the detector passes data: a
      // new transmission starts from it.
      if (carrier_.open()) {
        sitePeriod_ += siteFollow_ * (regenerator_.period() - sitePeriod_);
        // The sync is looked for on the site's grid too: at 305 bit/s the
        // timer's puts the sync's end bits a tenth of a bit off.
        if (std::fabs(sitePeriod_ - acquirer_.samplesPerBit()) > kRetuneShare * sitePeriod_)
          acquirer_.setSamplesPerBit(sitePeriod_);
      }
    }
  }
  if (regenerate_) {
    // The next bit's sample is already in the look-ahead: no edge waits
    // for it. The leak is learned and taken out only while data passes.
    const bool leak = regenerator_.cancelsLeak() && data;
    float next = 0;
    const double ahead = regenerator_.nextCentre() + regenerator_.period();
    if (leak && regenerator_.due(static_cast<double>(index)) && ahead + 1.0 < static_cast<double>(index_))
      next = acquirer_.at(ahead) - thr;
    if (auto r = regenerator_.sample(static_cast<double>(index), x, thr, leak ? tracker_.swing() : 0.0f, next))
      carrier_.payload(r->level, countsOf(r->position));
  }
  mean_ += meanFollow_ * (x - mean_);
  if (index - lastFlip_ > restartAfter_) {
    tracker_.restart(mean_);
    lastFlip_ = index;
  }
  tracker_.update(x, comparator_.state(), data);
  if (trace_)
    trace_->write(static_cast<double>(index) / filter_.outputRate(), raw, x, thr,
                  comparator_.state(), carrier_.open());
}

void SoftwareSlicer::finish() {
  // The look-ahead still holds the last samples: decide them too.
  while (decided_ < index_) {
    const std::uint64_t k = decided_;
    decide(k, acquirer_.at(k), trace_ ? rawDelayed_[k % rawDelayed_.size()] : 0.0f);
  }
  carrier_.advance(countsOf(static_cast<double>(decided_)));
  carrier_.flush();
}

}  // namespace ltr
