// Which channel number each carrier of an SDR site input has, learned from
// the bursts heard on it: the protocols name the repeater a burst comes
// from in some of them (a Regular LTR repeater's idle and unkey bursts, the
// calls on a repeater's own channel, a Passport unkey's channel). Several
// bursts must agree before a carrier's number is taken.
#pragma once

#include <cstdint>
#include <map>

namespace ltr {

struct CheckedBurst;

class CarrierNumbers {
 public:
  // Points, and the lead over the runner-up, a number needs to be taken.
  static constexpr int kPointsNeeded = 4;
  // A burst that can only name its own repeater counts this much; one that
  // may be about a call elsewhere, one point.
  static constexpr int kOwnBurstPoints = 2;

  // The channel number a good burst names for its carrier, with its
  // points; -1 when it names none.
  static int ownNumber(const CheckedBurst& c, int& points);

  // Counts the burst for its carrier (c.rfHz); the carrier's number once
  // it is known, else -1.
  int note(const CheckedBurst& c);
  // The number taken for the carrier at `hz`, or -1.
  int numberOf(double hz) const;
  const std::map<long long, int>& decided() const { return decided_; }

 private:
  struct Votes {
    std::map<int, int> points;  // channel number -> points
  };
  std::map<long long, Votes> votes_;   // by whole hertz
  std::map<long long, int> decided_;   // whole hertz -> channel number
};

}  // namespace ltr
