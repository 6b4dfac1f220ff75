#include "slicer/slicer.h"

#include <algorithm>
#include <cmath>

#include "slicer/trace.h"

namespace ltr {

namespace {
CarrierTuning withPayload(const SlicerTuning& t) {
  CarrierTuning c = t.carrier;
  c.regenerated = t.regenerate;
  return c;
}
}  // namespace

SoftwareSlicer::SoftwareSlicer(double sampleRate, EdgeSink& out, const SlicerTuning& t)
    : filter_(sampleRate, t.filter),
      tracker_(filter_.outputRate(), t.filter.bitRate, t.threshold),
      comparator_(t.hysteresis),
      carrier_(out, withPayload(t)),
      regenerate_(t.regenerate),
      regenerator_(filter_.outputRate() / t.filter.bitRate),
      countsPerFiltered_(kTimerHz / filter_.outputRate()),
      restartAfter_(static_cast<std::uint64_t>(t.threshold.restartBits * filter_.outputRate() /
                                               t.filter.bitRate)),
      meanFollow_(static_cast<float>(t.filter.bitRate / (t.threshold.meanBits * filter_.outputRate()))) {}

SoftwareSlicer::~SoftwareSlicer() = default;

void SoftwareSlicer::setTrace(std::unique_ptr<SlicerTrace> trace) { trace_ = std::move(trace); }

double SoftwareSlicer::countsOf(double filteredPosition) const {
  return std::max(0.0, filteredPosition * countsPerFiltered_);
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
  const std::size_t m = filter_.process(samples, n, filtered_.data(), trace_ ? raw_.data() : nullptr);
  for (std::size_t i = 0; i < m; ++i, ++index_) {
    const float x = filtered_[i];
    const float thr = tracker_.threshold();
    if (auto e = comparator_.step(index_, x, thr, tracker_.swing())) {
      const double at = std::max(lastEdge_, countsOf(e->position));
      lastEdge_ = at;
      lastFlip_ = index_;
      carrier_.edge(e->level, at);
      if (regenerate_) regenerator_.edge(e->position);
    }
    if (regenerate_)
      if (auto r = regenerator_.sample(static_cast<double>(index_), x, thr))
        carrier_.payload(r->level, countsOf(r->position));
    mean_ += meanFollow_ * (x - mean_);
    if (index_ - lastFlip_ > restartAfter_) {
      tracker_.restart(mean_);
      lastFlip_ = index_;
    }
    tracker_.update(x, comparator_.state());
    if (trace_)
      trace_->write(static_cast<double>(index_) / filter_.outputRate(), raw_[i], x, thr,
                    comparator_.state(), carrier_.open());
  }
  carrier_.advance(countsOf(static_cast<double>(index_)));
}

void SoftwareSlicer::finish() { carrier_.flush(); }

}  // namespace ltr
