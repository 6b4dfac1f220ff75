// A channel's call and its participants. A designation sits in the slots of
// at most one channel: whatever puts it into a slot first takes it off the
// channel that holds it, except the radio of a call that starts with a
// group of a type 1 bank, which may talk on two channels at once.
#include <new>

#include "console/fatal.h"
#include "designations/designation.h"
#include "tracker/frequency_assignment.h"
#include "tracker/call_rules.h"
#include "tracker/tracker_switches.h"

namespace ltr {

namespace {

bool isRadio(const designation* d) { return d->kind == 'I'; }
bool isTypeOneBank(const designation* d) { return d->mapType >= 'A' && d->mapType <= 'N'; }

}  // namespace

std::uint8_t effectivePriority(const designation& d, const TrackerSwitches& switches,
                               const NewIdPriorities& newIds) {
  if (d.priority != 0) return d.priority;
  if (d.kind == 'I') return switches.seekNew != 0 ? newIds.newRadioPriority : frequencyAssignment::kIdlePriority;
  return switches.seekNew != 0 ? newIds.newGroupPriority : switches.scanThreshold;
}

void frequencyAssignment::setmaxtype(char type, designation* group, designation* radio, designation* /*third*/,
                                     CallRules& rules) {
  if (type != 'G' || group == nullptr) return;
  if (callType != ' ') {
    if (group == primary && radio != nullptr) {
      bool changed = placeInSlot(0, group, rules);
      if (changed)
        placeInSlot(1, radio, rules);
      else
        changed = placeInSlot(1, radio, rules);
      // A participant taken off this very channel may have ended the call.
      if (changed && callType != ' ') {
        primary = group;
        secondary = radio;
        refreshCall(rules);
      }
      return;
    }
    const int used = slotsInUse();
    const bool otherGroup = used >= 1 && slots[0] != group;
    const bool otherRadio = used >= 2 && radio != nullptr && slots[1] != radio;
    if (!otherGroup && !otherRadio) return;
    clearCall();
  }
  tuning.frequencyText[2] = 'v';
  everActive = 1;
  state = kChannelActive;
  callType = 'G';
  individualLimit = groupLimit = 1;
  slots.reset(new (std::nothrow) designation* [static_cast<std::size_t>(groupLimit + individualLimit)] {});
  if (!slots) fatalError("could not allocate array of pointers to desig");
  rules.releaseFromChannels(group);
  slots[0] = group;
  ++group->hits;
  ++(isRadio(group) ? individualCount : groupCount);
  if (radio != nullptr) {
    ++radio->hits;
    if (!isTypeOneBank(group)) rules.releaseFromChannels(radio);
    slots[1] = radio;
    ++(isRadio(radio) ? individualCount : groupCount);
  }
  primary = group;
  secondary = radio;
  refreshCall(rules);
}

bool frequencyAssignment::placeInSlot(int index, designation* d, CallRules& rules) {
  if (!slots || index < 0 || index >= groupLimit + individualLimit) return false;
  designation*& slot = slots[static_cast<std::size_t>(index)];
  if (slot == d) return false;
  if (slot != nullptr) {
    --(isRadio(slot) ? individualCount : groupCount);
    slot = nullptr;
  }
  if (d == nullptr) return true;
  rules.releaseFromChannels(d);
  // Releasing d may have ended this very call (its group gone) and freed the slots.
  if (!slots) return true;
  ++(isRadio(d) ? individualCount : groupCount);
  slots[static_cast<std::size_t>(index)] = d;
  return true;
}

bool frequencyAssignment::dissociate(designation* d, CallRules& rules) {
  if (!slots || d == nullptr) return false;
  const int used = slotsInUse();
  int at = -1;
  for (int i = 0; i < used && at < 0; ++i)
    if (slots[static_cast<std::size_t>(i)] == d) at = i;
  if (at < 0) return false;
  for (int i = at; i + 1 < used; ++i) slots[static_cast<std::size_t>(i)] = slots[static_cast<std::size_t>(i + 1)];
  slots[static_cast<std::size_t>(used - 1)] = nullptr;
  std::int32_t& count = isRadio(d) ? individualCount : groupCount;
  if (count == 0) fatalError(isRadio(d) ? "removed individ but no count" : "removed group but no count");
  --count;
  if (slotsInUse() == 0 || (groupLimit == 1 && groupCount == 0)) {
    clearCall();
    return true;
  }
  if (d == primary || d == secondary) selectShown(rules);
  return true;
}

void frequencyAssignment::selectShown(CallRules& rules) {
  int groupsWanted = groupCount > 0 ? 1 : 0;
  int radiosWanted = groupsWanted != 0 ? 1 : 2;
  if (radiosWanted > individualCount) radiosWanted = individualCount;
  if (groupsWanted == 0 && radiosWanted == 0) {
    primary = secondary = nullptr;
    redraw = 1;
    return;
  }
  const bool showGroup = groupsWanted != 0;
  designation* first = nullptr;
  designation* second = nullptr;
  int taken = 0;
  const int used = slotsInUse();
  for (int i = 0; i < used; ++i) {
    designation* d = slots[static_cast<std::size_t>(i)];
    if (d == nullptr) continue;
    if (!isRadio(d)) {
      if (groupsWanted > 0) {
        first = d;
        --groupsWanted;
        ++taken;
      }
    } else if (radiosWanted > 0) {
      if (!showGroup && first == nullptr)
        first = d;
      else
        second = d;
      --radiosWanted;
      ++taken;
    }
  }
  if (taken < 2) second = nullptr;
  if (taken == 0) first = nullptr;
  if (first != primary || second != secondary) redraw = 1;
  primary = first;
  secondary = second;
  if (primary == nullptr) {
    clearCall();
  } else if (redraw != 0) {
    priority = kNeverFollowed;
    refreshCall(rules);
  }
}

void frequencyAssignment::refreshCall(const CallRules& rules) {
  std::uint8_t best = priority;
  if (primary != nullptr && rules.effectivePriority(*primary) < best) best = rules.effectivePriority(*primary);
  if (secondary != nullptr && rules.effectivePriority(*secondary) < best) best = rules.effectivePriority(*secondary);
  priority = best;
  primaryColor = primary != nullptr ? primary->color : 0;
  shownColor = primaryColor;
  secondaryColor = secondary != nullptr ? secondary->color : rules.normalColor();
  redraw = 1;
}

}  // namespace ltr
