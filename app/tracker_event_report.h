// The tracker's events on the event sinks: sites and channels on "site",
// calls on "calls" (they must arrive: MQTT QoS 1), the receiver and holds
// on "receiver", Passport event lines on "passport".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "tracker/call_watch.h"
#include "tracker/tracker_observer.h"

namespace ltr {

class EventHub;
struct TrackerClock;

class TrackerEventReport final : public TrackerObserver {
 public:
  // `now`: the event's UTC time in milliseconds; `clock` the tracker's.
  TrackerEventReport(EventHub& hub, const TrackerClock& clock, std::function<std::int64_t()> now)
      : hub_(hub), clock_(clock), now_(std::move(now)) {}

  // A confirmed site's model is built; a model (its calls end) is going.
  void modelBuilt(const TrunkSys& site);
  void modelGoing(const TrunkSys& site);

  void siteConfirmed(const TrunkSys& site) override;
  void channelLearned(const TrunkSys& site, std::uint16_t lcn, const std::string& frequency) override;
  void callStarted(const TrunkSys& site, const CallRecord& call) override;
  void callUpdated(const TrunkSys& site, const CallRecord& call) override;
  void callEnded(const TrunkSys& site, const CallRecord& call, std::uint32_t seconds) override;
  void updated(TrunkSys& site) override;
  void receiverMoved(TrunkSys& site, const frequencyAssignment* channel) override;
  // Once a run: the receiver events that would follow could not be true.
  void receiverNotAttached(TrunkSys& site) override;
  void holdChanged(const TrunkSys& site, HoldMode mode, const CallParty& held) override;
  void passportLine(const TrunkSys& site, const PassportLine& line) override;

 private:
  void publish(const char* type, const char* topic, bool mustArrive, const nlohmann::ordered_json& body);

  EventHub& hub_;
  const TrackerClock& clock_;
  std::function<std::int64_t()> now_;
  CallWatch watch_{*this};
  bool notAttachedSaid_ = false;
};

// "0001", "a535": the site id as its files are named.
std::string siteText(std::uint16_t systemId);

}  // namespace ltr
