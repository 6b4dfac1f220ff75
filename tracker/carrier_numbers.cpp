#include "tracker/carrier_numbers.h"

#include <cmath>

#include "decode/checked_burst.h"
#include "protocol/multinet.h"
#include "protocol/passport.h"
#include "protocol/regular.h"

namespace ltr {

namespace {

long long hertz(double hz) { return std::llround(hz); }

int regularOwn(const LtrBurst& b, int& points) {
  if (!regularInRange(b) || b.channel < 1 || b.channel > kRegularMaxRepeater) return -1;
  switch (regularKind(b)) {
    case RegularKind::idle:
    case RegularKind::groupUnkey:
    case RegularKind::cwId:
    case RegularKind::ltrNetCwId: points = CarrierNumbers::kOwnBurstPoints; return b.channel;
    // A repeater also sends the go-to of calls elsewhere to the radios it is home to.
    case RegularKind::call: points = 1; return b.channel;
    default: return -1;
  }
}

int multiNetOwn(const LtrBurst& b, int& points) {
  if (b.channel < 1 || b.channel >= kMultiNetUnkeyLcn) return -1;
  switch (multiNetKind(b)) {
    case MultiNetKind::call: points = 1; return b.channel;
    case MultiNetKind::idle: points = CarrierNumbers::kOwnBurstPoints; return b.channel;
    default: return -1;
  }
}

int passportOwn(const LtrBurst& b, int& points) {
  switch (passportKind(b)) {
    case PassportKind::call:
      if (b.channel < 1 || b.channel >= kPassportSiteLcn) return -1;
      points = 1;
      return b.channel;
    // The end of the call on the channel it names: sent on that channel.
    case PassportKind::unkey:
      if (b.free < 1 || b.free >= kPassportSiteLcn) return -1;
      points = CarrierNumbers::kOwnBurstPoints;
      return b.free;
    default: return -1;
  }
}

}  // namespace

int CarrierNumbers::ownNumber(const CheckedBurst& c, int& points) {
  points = 0;
  if (!c.good) return -1;
  switch (c.format) {
    case FrameFormat::regular: return regularOwn(c.burst, points);
    case FrameFormat::multiNet: return multiNetOwn(c.burst, points);
    case FrameFormat::passport: return passportOwn(c.burst, points);
  }
  return -1;
}

int CarrierNumbers::note(const CheckedBurst& c) {
  if (c.rfHz <= 0) return -1;
  const long long hz = hertz(c.rfHz);
  if (auto d = decided_.find(hz); d != decided_.end()) return d->second;
  int points = 0;
  const int own = ownNumber(c, points);
  if (own < 0) return -1;
  Votes& v = votes_[hz];
  v.points[own] += points;
  int best = -1, bestPoints = 0, second = 0;
  for (const auto& [number, p] : v.points) {
    if (p > bestPoints) {
      second = bestPoints;
      bestPoints = p;
      best = number;
    } else if (p > second) {
      second = p;
    }
  }
  if (bestPoints < kPointsNeeded || bestPoints - second < kPointsNeeded) return -1;
  decided_[hz] = best;
  votes_.erase(hz);
  return best;
}

int CarrierNumbers::numberOf(double hz) const {
  const auto d = decided_.find(hertz(hz));
  return d == decided_.end() ? -1 : d->second;
}

}  // namespace ltr
