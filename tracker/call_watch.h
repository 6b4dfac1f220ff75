// Turns the channel table's state after every pass of call following into
// the observer's calls: calls starting, changing and ending, channels
// learned, the receiver's moves and hold changes. It reads the model and
// never changes it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "tracker/tracker_observer.h"

namespace ltr {

class TrunkSys;
class designation;
struct frequencyAssignment;

class CallWatch {
 public:
  explicit CallWatch(TrackerObserver& observer) : observer_(observer) {}

  // A new model: what it had from its files is known, not learned.
  void modelBuilt(const TrunkSys& site);
  // The model is going: its open calls end now, and nothing more is watched
  // on it.
  void modelGoing(const TrunkSys& site, std::uint32_t nowSeconds);
  // After an update, and before a receiver move is told: the call it goes
  // to has started and the hold that moved it is known.
  void afterPass(const TrunkSys& site, std::uint32_t nowSeconds);

 private:
  void watchChannels(const TrunkSys& site, std::uint32_t nowSeconds);
  void watchHold(const TrunkSys& site);

  TrackerObserver& observer_;
  std::set<std::uint16_t> known_;
  // Channels first said without a frequency: said again once it is learned.
  std::set<std::uint16_t> withoutFrequency_;
  std::map<std::uint16_t, CallRecord> open_;
  bool going_ = false;
  HoldMode hold_ = HoldMode::searching;
  CallParty held_;
};

// The MHz text of a channel ("851.0125"), without its usage flags.
std::string channelFrequency(const frequencyAssignment& c);
CallParty partyOf(const TrunkSys& site, const designation* d);

}  // namespace ltr
