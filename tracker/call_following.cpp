// Which channel the receiver is on: in search mode the best active call
// within the threshold, kept while it lasts unless a strictly better one is
// heard; in hold mode wherever the held group talks.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "designations/designation.h"
#include "scanner/scanner.h"
#include "tracker/tracker_observer.h"
#include "tracker/tracker_switches.h"
#include "tracker/trunk_sys.h"

namespace ltr {

namespace {

constexpr int kHoldRow = 3, kHoldColumn = 17;
constexpr int kTitleWidth = 25;

bool inCall(const frequencyAssignment& c) { return c.state == kChannelActive || c.state == kChannelHang; }

}  // namespace

std::uint8_t TrunkSys::effectivePriority(const designation& d) const {
  return table_->effectivePriority(d);
}

void TrunkSys::designationEdited(const designation& d) {
  const ChannelLook look = channelLook();
  for (int i = 0; i < channelCount; ++i) {
    frequencyAssignment& c = channels[i];
    if (!inCall(c) || (c.primary != &d && c.secondary != &d)) continue;
    // Priced afresh from who takes part: an edit may make a call worse too.
    c.priority = frequencyAssignment::kNeverFollowed;
    c.refreshCall(channelTable());
    c.drawLine(look);
    const bool followedCall = followedFirst != nullptr &&
                              (c.primary == followedFirst || c.secondary == followedFirst ||
                               (followedSecond != nullptr && c.primary == followedSecond));
    if (followedCall) followedPriority = c.priority;
  }
}

frequencyAssignment* TrunkSys::tunedChannel() {
  if (scanner == nullptr || scanner->current == nullptr) return nullptr;
  for (int i = 0; i < channelCount; ++i)
    if (&channels[i].tuning == scanner->current) return &channels[i];
  return nullptr;
}

void TrunkSys::tuneTo(frequencyAssignment* a) {
  if (scanner == nullptr) return;
  ChannelTuning* to = a != nullptr ? &a->tuning : nullptr;
  if (scanner->current == to) return;
  const int color = scanner->markColor();
  if (const frequencyAssignment* was = tunedChannel()) was->drawTuningMark(' ', color);
  if (a != nullptr && a->tuning.reachable()) a->drawTuningMark('*', color);
  scanner->tuneTo(to);
  TrackerObserver* o = observer();
  if (o == nullptr) return;
  if (!scanner->following()) {
    o->receiverNotAttached(*this);
    return;
  }
  // A channel no receiver reaches is chosen, but nothing went out.
  if (a != nullptr && !a->tuning.reachable()) return;
  o->receiverMoved(*this, a);
}

void TrunkSys::update() {
  ageAlertTone();
  if (holdMode == 0) {
    selectCall();
    // The call kept once more is over: fast following does not wait for
    // the next update to choose afresh.
    const frequencyAssignment* kept = followedChannel();
    if (settings_.switches.fastFollow != 0 && kept != nullptr && !inCall(*kept)) selectCall();
  } else {
    followHold();
  }
  if (TrackerObserver* o = observer()) o->updated(*this);
}

bool TrunkSys::endCallAtUnkey(std::uint16_t lcn, int groupId) {
  frequencyAssignment* c = table_->findLcn(lcn);
  if (c == nullptr || c->state != kChannelActive) return false;
  // An unkey of a call gone before cannot end the one now there.
  if (groupId >= 0 && (c->primary == nullptr || c->primary->id != groupId)) return false;
  c->endAtUnkey(settings_.clock.nowTicks, settings_.switches.delayTicks);
  return true;
}

bool TrunkSys::callAgeingDue(std::uint32_t nowTicks) const {
  const std::uint32_t delay = settings_.switches.delayTicks;
  for (int i = 0; i < channelCount; ++i)
    if (channels[i].ageingDue(nowTicks, delay)) return true;
  return false;
}

void TrunkSys::channelPass(const std::function<void(frequencyAssignment&)>& test) {
  const std::uint32_t now = settings_.clock.nowTicks;
  const std::uint32_t delay = settings_.switches.delayTicks;
  const ChannelLook look = channelLook();
  for (int i = 0; i < channelCount; ++i) {
    frequencyAssignment& c = channels[i];
    if (inCall(c)) {
      if (c.hit != 0)
        c.noteActivity(now);
      else
        c.ageCall(now, delay);
    }
    if (c.redraw != 0) c.drawLine(look);
    test(c);
    c.followed = 0;
    c.hit = 0;
  }
}

void TrunkSys::selectCall() {
  frequencyAssignment* best = nullptr;
  std::uint8_t bestPriority = frequencyAssignment::kNeverFollowed;
  if (followedFirst != nullptr) {
    best = findFollowed();
    bestPriority = followedPriority;
  }
  const std::uint8_t threshold = settings_.switches.scanThreshold;
  channelPass([&](frequencyAssignment& c) {
    if (&c == best || c.state != kChannelActive || c.priority >= bestPriority) return;
    if (c.tuning.reachable()) {
      best = &c;
      bestPriority = c.priority;
    } else if (c.priority <= threshold) {
      noteUntunable(c);
    }
  });
  if (best == nullptr || bestPriority > settings_.switches.scanThreshold) {
    tuneTo(nullptr);
    return;
  }
  // A call that ended in this very pass keeps the receiver once more; with
  // its primary gone the next update chooses afresh.
  followedFirst = best->primary;
  followedSecond = best->secondary;
  followedPriority = bestPriority;
  best->followed = 1;
  tuneTo(best);
}

frequencyAssignment* TrunkSys::findFollowed() {
  for (int i = 0; i < channelCount; ++i) {
    frequencyAssignment& c = channels[i];
    if (!inCall(c)) continue;
    const bool same = c.primary == followedFirst || c.secondary == followedFirst ||
                      (followedSecond != nullptr && c.primary == followedSecond);
    if (!same) continue;
    // A conversation that moved keeps the better of its two priorities.
    if (c.priority > followedPriority) {
      c.priority = followedPriority;
      c.redraw = 1;
    } else {
      followedPriority = c.priority;
    }
    return &c;
  }
  followedFirst = followedSecond = nullptr;
  followedPriority = frequencyAssignment::kNeverFollowed;
  return nullptr;
}

void TrunkSys::followHold() {
  frequencyAssignment* candidate = nullptr;
  channelPass([&](frequencyAssignment& c) {
    if (heldFirst != nullptr && c.primary == heldFirst) candidate = &c;
  });
  if (candidate == nullptr) {
    tuneTo(nullptr);
    return;
  }
  if (!candidate->tuning.reachable()) noteUntunable(*candidate);
  candidate->followed = 1;
  tuneTo(candidate);
}

void TrunkSys::noteUntunable(const frequencyAssignment& c) {
  // A channel number learned from the bursts, with no frequency to tune.
  if (c.hasFrequency() || !untunableNoted_.insert(c.lcn).second) return;
  char text[96];
  std::snprintf(text, sizeof text, "Channel %u cannot be tuned: no frequency. Add \"   <MHz>,%x\" to %s",
                static_cast<unsigned>(c.lcn), static_cast<unsigned>(c.lcn), files.sysFile);
  std::string line(text);
  line.resize(79, ' ');
  setTextColor(settings_.colors.normalColor);
  setTextPosition(43, 1);
  outText(line.c_str());
  if (pageLog) pageLog->append(timeTextNow(), text);
}

void TrunkSys::showHoldLine() const {
  if (heldFirst == nullptr) return;
  const char* kind = holdMode == 2 ? "Patch" : "Group";
  char line[96];
  if (idFormat() == IdFormat::hexadecimal)
    std::snprintf(line, sizeof line, "Holding: %s=#%04hX %-*.*s", kind, heldFirst->id, kTitleWidth,
                  kTitleWidth, heldFirst->title);
  else
    std::snprintf(line, sizeof line, "Holding: %s=%5hu %-*.*s", kind, heldFirst->id, kTitleWidth,
                  kTitleWidth, heldFirst->title);
  setTextColor(settings_.colors.normalColor);
  setTextPosition(kHoldRow, kHoldColumn);
  outText(line);
}

void TrunkSys::releaseHold() {
  if (holdMode == 0) return;
  char line[64];
  std::snprintf(line, sizeof line, "%-49s", "Searching");
  setTextColor(settings_.colors.normalColor);
  setTextPosition(kHoldRow, kHoldColumn);
  outText(line);
  holdMode = 0;
  selectCall();
}

void TrunkSys::holdId(std::uint16_t id, bool isPatch) {
  if (isPatch) {
    holdMode = 2;
    heldFirst = findPatch(id, 0);
  } else {
    holdMode = 1;
    heldFirst = findGroup(id);
  }
  showHoldLine();
}

void TrunkSys::holdChannel(frequencyAssignment* c) {
  // The followed call may have ended in the same update: nothing to hold.
  if (c == nullptr || c->primary == nullptr) return;
  heldFirst = c->primary;
  holdMode = heldFirst->kind == 'P' ? 2 : 1;
  showHoldLine();
}

frequencyAssignment* TrunkSys::followedChannel() {
  for (int i = 0; i < channelCount; ++i)
    if (channels[i].followed != 0) return &channels[i];
  return nullptr;
}

void TrunkSys::holdFollowed() {
  if (holdMode == 0) holdChannel(followedChannel());
}

void TrunkSys::holdNextActive() {
  const frequencyAssignment* followed = followedChannel();
  const int from = followed != nullptr ? static_cast<int>(followed - channels) : -1;
  const auto take = [&](int i) { return i != from && inCall(channels[i]); };
  for (int i = from + 1; i < channelCount; ++i)
    if (take(i)) return holdChannel(&channels[i]);
  for (int i = 0; i < channelCount; ++i)
    if (take(i)) return holdChannel(&channels[i]);
}

void TrunkSys::holdPrevActive() {
  const frequencyAssignment* followed = followedChannel();
  const int from = followed != nullptr ? static_cast<int>(followed - channels) : channelCount;
  const auto take = [&](int i) { return i != from && inCall(channels[i]); };
  for (int i = from - 1; i >= 0; --i)
    if (take(i)) return holdChannel(&channels[i]);
  for (int i = channelCount - 1; i >= 0; --i)
    if (take(i)) return holdChannel(&channels[i]);
}

std::uint16_t TrunkSys::heldGroupId() const {
  if (holdMode == 1) return heldFirst != nullptr ? heldFirst->id : 0;
  if (holdMode == 0 && followedFirst != nullptr && followedFirst->kind == 'G') return followedFirst->id;
  return 0;
}

std::uint16_t TrunkSys::heldRadioId() const {
  if (holdMode == 0) {
    if (followedFirst != nullptr && followedFirst->kind == 'I') return followedFirst->id;
    return followedSecond != nullptr ? followedSecond->id : 0;
  }
  for (int i = 0; i < channelCount; ++i) {
    const frequencyAssignment& c = channels[i];
    if (c.followed == 0) continue;
    return c.secondary != nullptr && c.secondary->kind == 'I' ? c.secondary->id : 0;
  }
  return 0;
}

}  // namespace ltr
