#include "slicer/carrier.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ltr {

namespace {
constexpr double kBitCounts = 4005.0;
constexpr double kRefFollow = 0.25;
}

CarrierDetector::CarrierDetector(EdgeSink& out, const CarrierTuning& t)
    : out_(out),
      enabled_(t.enabled),
      payloadMode_(t.regenerated),
      window_(t.windowBits * kBitCounts),
      minRayleigh_(t.minRayleigh),
      minEdges_(t.minEdges),
      idleHigh_(t.idleHigh),
      hold_(t.holdBits * kBitCounts),
      park_(t.parkBits * kBitCounts),
      minOpen_(t.minOpenBits * kBitCounts),
      syncReach_(t.syncReachBits * kBitCounts),
      syncRayleigh_(t.syncRayleigh),
      syncGrid_(t.syncGridShare),
      stayRayleigh_(t.stayRayleigh),
      stayAheadRayleigh_(t.stayAheadRayleigh),
      holdCos_(std::cos(2.0 * std::numbers::pi * t.holdPhase)),
      maxEdges_(t.maxEdgesPerBit * 2.0 * t.windowBits + 1.0),
      maxHalfEdges_(t.maxEdgesPerBit * t.windowBits + 1.0) {
  for (int k = 0; k < kTrials; ++k) {
    trialCounts_[static_cast<std::size_t>(k)] = kBitCounts / (1.0 + t.rateTrials[static_cast<std::size_t>(k)]);
    if (t.rateTrials[static_cast<std::size_t>(k)] == 0.0) trial_ = k;
  }
}

void CarrierDetector::payload(bool level, double counts) {
  if (!enabled_) {
    emitPin(level, counts);
    return;
  }
  payload_.push_back(Pending{counts, level, {}, {}, true});
}

void CarrierDetector::edge(bool level, double counts, bool loud) {
  ++edgesIn_;
  if (!enabled_) {
    if (!payloadMode_) emitPin(level, counts);
    return;
  }
  Pending e{counts, level, {}, {}, loud};
  for (std::size_t k = 0; k < kTrials; ++k) {
    const double p = std::fmod(counts, trialCounts_[k]) * (2.0 * std::numbers::pi / trialCounts_[k]);
    e.c[k] = static_cast<float>(std::cos(p));
    e.s[k] = static_cast<float>(std::sin(p));
  }
  edges_.push_back(e);
  judgeReady(counts - window_);
}

void CarrierDetector::advance(double counts) {
  if (enabled_) judgeReady(counts - window_);
}

void CarrierDetector::flush() {
  if (!enabled_) return;
  while (firstUnjudged_ < edges_.size()) {
    decide(firstUnjudged_);
    ++firstUnjudged_;
  }
}

void CarrierDetector::judgeReady(double horizon) {
  // The pin starts low; parked high for TRACKSLICERMODE=INVERT, it must
  // start there too, or the first frame's first bit reads wrong.
  if (!started_) {
    started_ = true;
    if (idleHigh_) emitPin(true, 0);
  }
  while (firstUnjudged_ < edges_.size() && edges_[firstUnjudged_].counts <= horizon) {
    decide(firstUnjudged_);
    ++firstUnjudged_;
  }
  // Open but silent (a pause in voice leaves no edges at all): park the
  // pin before a held level can read as a run longer than any the control
  // stream has.
  if (lastOpen_ && horizon - lastPassed_ > park_) {
    closeStretch(lastPassed_ + park_);
    lastOpen_ = false;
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

CarrierDetector::Verdict CarrierDetector::judge(std::size_t i) const {
  // Sums over the edges before and after edge i (both include it), so that
  // an edge at the very start or end of a transmission, with noise on one
  // side, is judged by the data on the other.
  const double t = edges_[i].counts;
  std::array<double, kTrials> lc{}, ls{}, rc{}, rs{};
  int ln = 0, rn = 0;
  for (std::size_t k = i + 1; k-- > 0 && edges_[k].counts >= t - window_;) {
    for (std::size_t j = 0; j < kTrials; ++j) {
      lc[j] += edges_[k].c[j];
      ls[j] += edges_[k].s[j];
    }
    ++ln;
  }
  for (std::size_t k = i; k < edges_.size() && edges_[k].counts <= t + window_; ++k) {
    for (std::size_t j = 0; j < kTrials; ++j) {
      rc[j] += edges_[k].c[j];
      rs[j] += edges_[k].s[j];
    }
    ++rn;
  }
  const int n = ln + rn - 1;
  Verdict v;
  const double need = needed(t);
  for (std::size_t j = 0; j < kTrials; ++j) {
    const double c = lc[j] + rc[j] - edges_[i].c[j];
    const double s = ls[j] + rs[j] - edges_[i].s[j];
    const double ahead = rayleigh(rc[j], rs[j], rn, maxHalfEdges_);
    const double z = std::max({rayleigh(c, s, n, maxEdges_), rayleigh(lc[j], ls[j], ln, maxHalfEdges_), ahead});
    v.ahead = std::max(v.ahead, ahead);
    if (z > v.z) {
      v.z = z;
      if (z >= need) v.trial = static_cast<int>(j);
    }
  }
  return v;
}

bool CarrierDetector::staysOpen(const Pending& e, const Verdict& v) const {
  return payloadMode_ && lastOpen_ && confirmed_ && e.loud && v.z >= stayRayleigh_ && v.ahead >= stayAheadRayleigh_;
}

double CarrierDetector::rayleigh(double c, double s, int n, double maxEdges) const {
  if (n < minEdges_ || n > maxEdges) return 0;
  return (c * c + s * s) / n;
}

bool CarrierDetector::onGrid(const Pending& e) const {
  // cos of the angle between the edge and the reference phase.
  const auto k = static_cast<std::size_t>(trial_);
  const double norm = std::hypot(refC_[k], refS_[k]);
  return norm > 0 && (e.c[k] * refC_[k] + e.s[k] * refS_[k]) / norm >= holdCos_;
}

void CarrierDetector::decide(std::size_t i) {
  const Pending& e = edges_[i];
  const Verdict v = e.loud ? judge(i) : Verdict{};
  if (v.trial >= 0) {
    lastStrong_ = e.counts;
    trial_ = v.trial;
  } else if (e.counts - lastStrong_ > hold_ || !onGrid(e)) {
    if (staysOpen(e, v)) {
      // Passed without moving the grid's reference: it is off the grid.
      lastPassed_ = e.counts;
      offer(e);
      return;
    }
    if (!lastOpen_) dropUpTo(startFor(e.counts) - kBitCounts / 2);
    // Closing: park the pin at its idle level. A pin held at the other
    // level after a sync would read as a frame of all 0 bits, which
    // Passport accepts; no format accepts one of all 1 bits.
    if (lastOpen_) closeStretch(e.counts);
    lastOpen_ = false;
    return;
  }
  // Long runs of equal bits leave windows with too few edges to judge; for
  // a while after a clear verdict, an edge on the data's bit grid passes.
  if (!lastOpen_) {
    // Confirmed by its own length from here, but released from the sync.
    stretchStart_ = e.counts;
    dropUpTo(startFor(e.counts, trialCounts_[static_cast<std::size_t>(trial_)]) - kBitCounts / 2);
  }
  lastOpen_ = true;
  lastPassed_ = e.counts;
  for (std::size_t k = 0; k < kTrials; ++k) {
    refC_[k] += kRefFollow * (e.c[k] - refC_[k]);
    refS_[k] += kRefFollow * (e.s[k] - refS_[k]);
  }
  offer(e);
}

void CarrierDetector::offer(const Pending& e) {
  // An open stretch shorter than a frame is a fluke of noise or voice: its
  // edges are held back until the stretch has lasted that long.
  if (confirmed_) {
    pass(e);
    return;
  }
  held_.push_back(e);
  if (e.counts - stretchStart_ < minOpen_) return;
  confirmed_ = true;
  for (const Pending& h : held_) pass(h);
  held_.clear();
}

void CarrierDetector::closeStretch(double at) {
  if (confirmed_) releaseUpTo(at);
  // An unconfirmed stretch that began at a sync keeps the bits since it:
  // an edge that jitters off the grid early in the first frame closes it,
  // and when it opens again from the same sync, they are still wanted.
  // First frames at 12 dB, 4th-order 180 Hz transmit filter, 305 bit/s,
  // Regular / Passport: 97.9 / 96.9 % without this, 98.7 / 97.7 % with it.
  dropUpTo(confirmed_ ? at : std::min(at, startFor(at) - kBitCounts / 2));
  if (confirmed_ && pinLevel_ != idleHigh_) emitPin(idleHigh_, at);
  confirmed_ = false;
  held_.clear();
}

void CarrierDetector::pass(const Pending& e) {
  if (payloadMode_)
    releaseUpTo(e.counts);
  else
    emitPin(e.level, e.counts);
}

void CarrierDetector::releaseUpTo(double t) {
  while (!payload_.empty() && payload_.front().counts <= t) {
    emitPin(payload_.front().level, payload_.front().counts);
    payload_.pop_front();
  }
}

void CarrierDetector::dropUpTo(double t) {
  while (!payload_.empty() && payload_.front().counts <= t) payload_.pop_front();
}

void CarrierDetector::emitPin(bool level, double at) {
  // The pin (low at start) only moves when its level changes: a judged-out
  // stretch may have swallowed an odd number of edges.
  if (level == pinLevel_) return;
  pinLevel_ = level;
  auto counts = at > 0 ? static_cast<std::uint64_t>(std::llround(at)) : 0u;
  if (counts < lastCounts_) counts = lastCounts_;
  lastCounts_ = counts;
  ++edgesPassed_;
  out_.edge(level, counts);
}

}  // namespace ltr
