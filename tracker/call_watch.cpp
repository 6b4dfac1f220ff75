#include "tracker/call_watch.h"

#include "designations/designation.h"
#include "tracker/channel_line.h"
#include "tracker/frequency_assignment.h"
#include "tracker/trunk_sys.h"

namespace ltr {

namespace {

bool inCall(const frequencyAssignment& c) {
  return (c.state == kChannelActive || c.state == kChannelHang) && c.primary != nullptr;
}

CallRecord recordOf(const TrunkSys& site, const frequencyAssignment& c, std::uint32_t start) {
  CallRecord r;
  r.lcn = c.lcn;
  r.frequency = channelFrequency(c);
  r.target = partyOf(site, c.primary);
  r.radio = partyOf(site, c.secondary);
  if (r.radio.present) r.radio.text = shownSecondId(*c.secondary, site.idFormat());
  r.priority = c.priority;
  r.startSeconds = start;
  return r;
}

}  // namespace

std::string channelFrequency(const frequencyAssignment& c) {
  std::string text;
  for (int i = 3; i < ChannelTuning::kFrequencyTextSize && c.tuning.frequencyText[i] != 0; ++i)
    if (c.tuning.frequencyText[i] != ' ') text += c.tuning.frequencyText[i];
  return text;
}

CallParty partyOf(const TrunkSys& site, const designation* d) {
  CallParty p;
  if (d == nullptr) return p;
  p.present = true;
  p.id = d->id;
  p.kind = d->kind;
  p.title = d->title;
  p.text = shownFirstId(*d, site.idFormat());
  p.priority = site.effectivePriority(*d);
  return p;
}

void CallWatch::modelBuilt(const TrunkSys& site) {
  known_.clear();
  open_.clear();
  going_ = false;
  for (int i = 0; i < site.channelCount; ++i) known_.insert(site.channels[i].lcn);
  hold_ = HoldMode::searching;
  held_ = {};
}

void CallWatch::modelGoing(const TrunkSys& site, std::uint32_t nowSeconds) {
  for (const auto& [lcn, call] : open_) observer_.callEnded(site, call, nowSeconds - call.startSeconds);
  open_.clear();
  going_ = true;
}

void CallWatch::afterPass(const TrunkSys& site, std::uint32_t nowSeconds) {
  if (going_) return;
  watchChannels(site, nowSeconds);
  watchHold(site);
}

void CallWatch::watchChannels(const TrunkSys& site, std::uint32_t nowSeconds) {
  std::set<std::uint16_t> seen;
  for (int i = 0; i < site.channelCount; ++i) {
    const frequencyAssignment& c = site.channels[i];
    if (known_.insert(c.lcn).second) {
      const std::string f = channelFrequency(c);
      observer_.channelLearned(site, c.lcn, f);
      if (!c.hasFrequency()) withoutFrequency_.insert(c.lcn);
    } else if (withoutFrequency_.count(c.lcn) != 0 && c.hasFrequency()) {
      withoutFrequency_.erase(c.lcn);
      observer_.channelLearned(site, c.lcn, channelFrequency(c));
    }
    if (!inCall(c)) continue;
    seen.insert(c.lcn);
    auto open = open_.find(c.lcn);
    if (open != open_.end() && !open->second.sameCall(recordOf(site, c, 0))) {
      // Another ID on the channel: the old call is over, a new one starts.
      observer_.callEnded(site, open->second, nowSeconds - open->second.startSeconds);
      open_.erase(open);
      open = open_.end();
    }
    if (open == open_.end()) {
      const CallRecord r = recordOf(site, c, nowSeconds);
      open_.emplace(c.lcn, r);
      observer_.callStarted(site, r);
      continue;
    }
    const CallRecord now = recordOf(site, c, open->second.startSeconds);
    if (!(now == open->second)) {
      open->second = now;
      observer_.callUpdated(site, now);
    }
  }
  for (auto it = open_.begin(); it != open_.end();) {
    if (seen.count(it->first) != 0) {
      ++it;
      continue;
    }
    observer_.callEnded(site, it->second, nowSeconds - it->second.startSeconds);
    it = open_.erase(it);
  }
}

void CallWatch::watchHold(const TrunkSys& site) {
  const HoldMode mode = static_cast<HoldMode>(site.holdMode <= 2 ? site.holdMode : 0);
  const CallParty held = mode == HoldMode::searching ? CallParty{} : partyOf(site, site.heldFirst);
  if (mode == hold_ && held == held_) return;
  hold_ = mode;
  held_ = held;
  observer_.holdChanged(site, mode, held);
}

}  // namespace ltr
