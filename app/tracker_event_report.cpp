#include "app/tracker_event_report.h"

#include "app/call_recording.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calllog/call_log_writer.h"
#include "designations/designation.h"
#include "events/burst_event.h"
#include "events/event_hub.h"
#include "tracker/call_watch.h"
#include "events/event_time.h"
#include "tracker/frequency_assignment.h"
#include "tracker/trunk_sys.h"

namespace ltr {

namespace {

using Json = nlohmann::ordered_json;

const char* protocolOf(const TrunkSys& site) {
  switch (site.systemType) {
    case 40: return "regular";
    case 67: return "multinet";
    case 68: return "passport";
    default: return "unknown";
  }
}

const char* kindName(char kind) {
  switch (kind) {
    case 'G': return "group";
    case 'P': return "patch";
    default: return "radio";
  }
}

Json partyJson(const CallParty& p) {
  return Json{{"id", p.id}, {"text", p.text}, {"kind", kindName(p.kind)}, {"title", p.title}, {"priority", p.priority}};
}

// MHz text to Hz, by digits: "851.0125" is 851012500. 0 when it is not a frequency.
std::int64_t hertz(const std::string& mhz) {
  std::int64_t whole = 0, fraction = 0;
  int digits = 0;
  bool point = false, any = false;
  for (char c : mhz) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      any = true;
      if (!point && whole < 100000) whole = whole * 10 + (c - '0');
      else if (point && digits < 6) {
        fraction = fraction * 10 + (c - '0');
        ++digits;
      }
    } else {
      return 0;
    }
  }
  if (!any) return 0;
  for (; digits < 6; ++digits) fraction *= 10;
  return whole * 1000000 + fraction;
}

CallLogParty logParty(const CallParty& p) {
  if (!p.present) return {};
  return {true, p.id, kindName(p.kind), p.text, p.title, p.priority};
}

void addChannel(Json& j, std::uint16_t lcn, const std::string& frequency) {
  j["channel"] = lcn;
  // A channel without a frequency shows its number instead ("0x002"): no frequency then.
  if (const std::int64_t hz = hertz(frequency); hz > 0) {
    j["frequency"] = frequency;
    j["frequency_hz"] = hz;
  }
}

CallRecording::Site recordingSite(const TrunkSys& site) { return {siteText(site.systemId), site.systemTitle}; }

}  // namespace

std::string siteText(std::uint16_t systemId) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", systemId);
  return text;
}

void TrackerEventReport::publish(const char* type, const char* topic, bool mustArrive, const Json& body) {
  // Site and channel events carry the receiver's error, as the calls do.
  if (double ppm = 0; error_ && std::strcmp(topic, "site") == 0 && error_(ppm)) {
    Json with = body;
    addFrequencyError(with, ppm);
    hub_.publish(type, topic, mustArrive, with, now_());
    return;
  }
  hub_.publish(type, topic, mustArrive, body, now_());
}

void TrackerEventReport::siteConfirmed(const TrunkSys& site) {
  hub_.setSite(siteText(site.systemId));
  publish("site", "site", false,
          Json{{"site", siteText(site.systemId)},
               {"protocol", protocolOf(site)},
               {"title", site.systemTitle},
               {"channels", site.channelCount}});
}

void TrackerEventReport::channelLearned(const TrunkSys& site, std::uint16_t lcn, const std::string& frequency) {
  Json j{{"site", siteText(site.systemId)}};
  addChannel(j, lcn, frequency);
  publish("channel", "site", false, j);
}

const TrackerEventReport::OpenCall& TrackerEventReport::openCall(std::uint16_t lcn, std::int64_t now) {
  auto open = open_.find(lcn);
  if (open != open_.end()) return open->second;
  if (runStamp_.empty()) runStamp_ = std::to_string(now);
  return open_[lcn] = OpenCall{runStamp_ + "-" + std::to_string(++callsStarted_), now};
}

Json TrackerEventReport::callJson(const TrunkSys& site, const CallRecord& c, const OpenCall& open) const {
  Json j{{"site", siteText(site.systemId)}, {"site_title", site.systemTitle}, {"call_id", open.id}};
  addChannel(j, c.lcn, c.frequency);
  j["start_time"] = isoUtcMilliseconds(open.startMilliseconds);
  j["priority"] = c.priority;
  if (c.target.present) j["target"] = partyJson(c.target);
  if (c.radio.present) j["radio"] = partyJson(c.radio);
  if (double ppm = 0; error_ && error_(ppm)) addFrequencyError(j, ppm);
  return j;
}

void TrackerEventReport::callStarted(const TrunkSys& site, const CallRecord& call) {
  const std::int64_t now = now_();
  open_.erase(call.lcn);  // the end of whatever was there was said
  const OpenCall& open = openCall(call.lcn, now);
  if (recording_ != nullptr) recording_->callStarted(recordingSite(site), call, open.id, open.startMilliseconds);
  hub_.publish("call_start", "calls", true, callJson(site, call, open), now);
}

void TrackerEventReport::callUpdated(const TrunkSys& site, const CallRecord& call) {
  const std::int64_t now = now_();
  if (recording_ != nullptr) recording_->callUpdated(recordingSite(site), call);
  hub_.publish("call_update", "calls", true, callJson(site, call, openCall(call.lcn, now)), now);
}

// The duration is the stream's own: this event's time less the start's, to
// the millisecond, hang time included.
void TrackerEventReport::callEnded(const TrunkSys& site, const CallRecord& call, std::uint32_t /*seconds*/) {
  const std::int64_t now = now_();
  const OpenCall open = openCall(call.lcn, now);
  open_.erase(call.lcn);
  Json j = callJson(site, call, open);
  j["duration_s"] = static_cast<double>(std::max<std::int64_t>(0, now - open.startMilliseconds)) / 1000.0;
  if (recording_ != nullptr)
    if (std::string path = recording_->callEnded(recordingSite(site), call, now); !path.empty()) j["recording"] = path;
  hub_.publish("call_end", "calls", true, j, now);
  if (callLog_ == nullptr) return;
  CallRow row;
  row.callId = open.id;
  row.site = siteText(site.systemId);
  row.siteTitle = site.systemTitle;
  row.channel = call.lcn;
  if (const std::int64_t hz = hertz(call.frequency); hz > 0) {
    row.frequency = call.frequency;
    row.frequencyHz = hz;
  }
  row.target = logParty(call.target);
  row.radio = logParty(call.radio);
  row.priority = call.priority;
  row.startMs = open.startMilliseconds;
  row.endMs = std::max(now, open.startMilliseconds);
  row.followed = open.followed;
  // The recording's path, once the call's event names one.
  if (const auto r = j.find("recording"); r != j.end() && r->is_string()) row.recording = r->get<std::string>();
  callLog_->add(std::move(row));
}

void TrackerEventReport::modelBuilt(const TrunkSys& site) { siteConfirmed(site); }

void TrackerEventReport::updated(TrunkSys&) {}

void TrackerEventReport::receiverMoved(TrunkSys& site, const frequencyAssignment* channel) {
  if (recording_ != nullptr) recording_->receiverOn(channel != nullptr ? &channel->lcn : nullptr);
  Json j{{"site", siteText(site.systemId)}, {"model", receiverModel_}, {"state", channel != nullptr ? "tuned" : "parked"}};
  if (channel != nullptr) {
    addChannel(j, channel->lcn, channelFrequency(*channel));
    if (auto open = open_.find(channel->lcn); open != open_.end()) {
      j["call_id"] = open->second.id;
      open->second.followed = true;
    }
    if (channel->primary != nullptr) j["target"] = partyJson(partyOf(site, channel->primary));
  }
  publish("receiver", "receiver", false, j);
}

void TrackerEventReport::receiverNotAttached(TrunkSys& site) {
  if (notAttachedSaid_) return;
  notAttachedSaid_ = true;
  publish("receiver", "receiver", false,
          Json{{"site", siteText(site.systemId)}, {"model", receiverModel_}, {"state", "not_attached"}});
}

void TrackerEventReport::holdChanged(const TrunkSys& site, HoldMode mode, const CallParty& held) {
  const char* name = mode == HoldMode::group ? "group" : mode == HoldMode::patch ? "patch" : "searching";
  Json j{{"site", siteText(site.systemId)}, {"mode", name}};
  if (held.present) j["held"] = partyJson(held);
  publish("hold", "receiver", false, j);
}

void TrackerEventReport::passportLine(const TrunkSys& site, const PassportLine& line) {
  static constexpr const char* kKinds[] = {"affiliation", "home", "neighbor"};
  Json j{{"site", siteText(site.systemId)}, {"kind", kKinds[line.kind]}, {"id", line.id}};
  if (line.kind != PassportLine::neighbor) {
    j["site_field"] = line.siteField;
    j["title"] = line.title;
  }
  if (!line.frequency.empty()) {
    j["frequency"] = line.frequency;
    if (const std::int64_t hz = hertz(line.frequency); hz > 0) j["frequency_hz"] = hz;
  }
  publish("passport", "passport", false, j);
}

}  // namespace ltr
