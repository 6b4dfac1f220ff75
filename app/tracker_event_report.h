// The tracker's events on the event sinks: sites and channels on "site",
// calls on "calls" (they must arrive: MQTT QoS 1), the receiver and holds
// on "receiver", Passport event lines on "passport".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "tracker/tracker_observer.h"

namespace ltr {

class EventHub;

class TrackerEventReport final : public TrackerObserver {
 public:
  // `now`: the event's UTC time in milliseconds.
  TrackerEventReport(EventHub& hub, std::function<std::int64_t()> now) : hub_(hub), now_(std::move(now)) {}

  void siteConfirmed(const TrunkSys& site) override;
  void channelLearned(const TrunkSys& site, std::uint16_t lcn, const std::string& frequency) override;
  void callStarted(const TrunkSys& site, const CallRecord& call) override;
  void callUpdated(const TrunkSys& site, const CallRecord& call) override;
  void callEnded(const TrunkSys& site, const CallRecord& call, std::uint32_t seconds) override;
  void receiverMoved(const TrunkSys& site, const CallRecord* call) override;
  void holdChanged(const TrunkSys& site, HoldMode mode, const CallParty& held) override;
  void passportLine(const TrunkSys& site, const PassportLine& line) override;

 private:
  void publish(const char* type, const char* topic, bool mustArrive, const nlohmann::ordered_json& body);

  EventHub& hub_;
  std::function<std::int64_t()> now_;
};

// "0001", "a535": the site id as its files are named.
std::string siteText(std::uint16_t systemId);

}  // namespace ltr
