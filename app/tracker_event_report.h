// The tracker's events on the event sinks: sites and channels on "site",
// calls on "calls" (they must arrive: MQTT QoS 1), the receiver and holds
// on "receiver", Passport event lines on "passport".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "tracker/tracker_observer.h"

namespace ltr {

class CallLogWriter;
class CallRecording;
class EventHub;

class TrackerEventReport final : public TrackerObserver {
 public:
  // `now`: the event's UTC time in milliseconds; `receiverModel` the
  // TRACKSCAN model the receiver events name. Its calls, channels and holds
  // come from the run's call watch (the run summary owns it).
  TrackerEventReport(EventHub& hub, std::string receiverModel, std::function<std::int64_t()> now)
      : hub_(hub), receiverModel_(std::move(receiverModel)), now_(std::move(now)) {}

  // Every finished call also goes to the call log, under the same call id.
  void setCallLog(CallLogWriter* log) { callLog_ = log; }
  // Each call is recorded there too; its end names the recording.
  void setRecording(CallRecording* recording) { recording_ = recording; }

  // With an SDR site input: the receiver's frequency error, which the site,
  // channel and call events then carry (false while there is none).
  void setFrequencyError(std::function<bool(double& ppm)> error) { error_ = std::move(error); }

  // A confirmed site's model is built: its site event.
  void modelBuilt(const TrunkSys& site);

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
  // What the stream said of a call that has not ended: its id and start.
  struct OpenCall {
    std::string id;
    std::int64_t startMilliseconds = 0;
    bool followed = false;  // the receiver was tuned to it
  };

  void publish(const char* type, const char* topic, bool mustArrive, const nlohmann::ordered_json& body);
  // The open call on `lcn`; a new one (a new id, started now) when none is.
  const OpenCall& openCall(std::uint16_t lcn, std::int64_t now);
  nlohmann::ordered_json callJson(const TrunkSys& site, const CallRecord& call, const OpenCall& open) const;

  EventHub& hub_;
  std::string receiverModel_;
  std::function<std::int64_t()> now_;
  std::function<bool(double&)> error_;
  // Call ids are the run's first call start (milliseconds since 1970) and
  // a count: never the same twice in one stream, across runs too.
  std::string runStamp_;
  std::uint64_t callsStarted_ = 0;
  std::map<std::uint16_t, OpenCall> open_;
  CallLogWriter* callLog_ = nullptr;
  CallRecording* recording_ = nullptr;
  bool notAttachedSaid_ = false;
};

// "0001", "a535": the site id as its files are named.
std::string siteText(std::uint16_t systemId);

}  // namespace ltr
