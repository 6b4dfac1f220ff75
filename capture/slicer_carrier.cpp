#include "capture/slicer_carrier.h"

#include <cmath>
#include <numbers>

namespace ltr {

namespace {
constexpr double kBitCounts = 4005.0;
}

CarrierDetector::CarrierDetector(EdgeSink& out, const CarrierTuning& t)
    : out_(out),
      enabled_(t.enabled),
      window_(t.windowBits * kBitCounts),
      minRayleigh_(t.minRayleigh),
      minEdges_(t.minEdges),
      maxEdges_(t.maxEdgesPerBit * 2.0 * t.windowBits + 1.0) {}

void CarrierDetector::edge(bool level, double counts) {
  ++edgesIn_;
  if (!enabled_) {
    pass(Pending{counts, level, 0, 0});
    return;
  }
  const double p = std::fmod(counts, kBitCounts) * (2.0 * std::numbers::pi / kBitCounts);
  edges_.push_back(Pending{counts, level, static_cast<float>(std::cos(p)),
                           static_cast<float>(std::sin(p))});
  judgeReady(counts - window_);
}

void CarrierDetector::advance(double counts) {
  if (enabled_) judgeReady(counts - window_);
}

void CarrierDetector::flush() {
  if (!enabled_) return;
  while (firstUnjudged_ < edges_.size()) {
    const bool ok = judge(firstUnjudged_);
    lastOpen_ = ok;
    if (ok) pass(edges_[firstUnjudged_]);
    ++firstUnjudged_;
  }
}

void CarrierDetector::judgeReady(double horizon) {
  while (firstUnjudged_ < edges_.size() && edges_[firstUnjudged_].counts <= horizon) {
    const bool ok = judge(firstUnjudged_);
    lastOpen_ = ok;
    if (ok) pass(edges_[firstUnjudged_]);
    ++firstUnjudged_;
  }
  // Drop edges that no unjudged edge's window can reach any more.
  const double keepFrom =
      (firstUnjudged_ < edges_.size() ? edges_[firstUnjudged_].counts : horizon + window_) -
      window_;
  while (!edges_.empty() && firstUnjudged_ > 0 && edges_.front().counts < keepFrom) {
    edges_.pop_front();
    --firstUnjudged_;
  }
}

bool CarrierDetector::judge(std::size_t i) const {
  const double t = edges_[i].counts;
  double c = 0, s = 0;
  int n = 0;
  for (std::size_t k = i + 1; k-- > 0;) {
    if (edges_[k].counts < t - window_) break;
    c += edges_[k].c;
    s += edges_[k].s;
    ++n;
  }
  for (std::size_t k = i + 1; k < edges_.size() && edges_[k].counts <= t + window_; ++k) {
    c += edges_[k].c;
    s += edges_[k].s;
    ++n;
  }
  if (n < minEdges_ || n > maxEdges_) return false;
  return (c * c + s * s) / n >= minRayleigh_;
}

void CarrierDetector::pass(const Pending& e) {
  // The pin (low at start) only moves when its level changes: a judged-out
  // stretch may have swallowed an odd number of edges.
  if (e.level == pinLevel_) return;
  pinLevel_ = e.level;
  auto counts = e.counts > 0 ? static_cast<std::uint64_t>(std::llround(e.counts)) : 0u;
  if (counts < lastCounts_) counts = lastCounts_;
  lastCounts_ = counts;
  ++edgesPassed_;
  out_.edge(e.level, counts);
}

}  // namespace ltr
