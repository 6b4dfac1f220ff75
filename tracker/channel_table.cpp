#include "tracker/channel_table.h"

#include "console/console.h"
#include "console/scrlog.h"
#include "scanner/scanner.h"
#include "tracker/freq_plan.h"

namespace ltr {

namespace {
constexpr int kMessageRow = 43;
constexpr const char* kTooMany = "Too Many Frequencies                                      ";
}  // namespace

frequencyAssignment* ChannelTable::channelForLcn(std::uint16_t lcn, std::int16_t aliasLcn) {
  for (int i = 0; i < count(); ++i) {
    frequencyAssignment& a = channel(i);
    if (a.lcn != lcn) continue;
    if (aliasLcn != -1) a.aliasLcn = aliasLcn;
    return &a;
  }
  return addChannel(lcn, 3, aliasLcn);
}

frequencyAssignment* ChannelTable::findLcn(std::uint16_t lcn) {
  for (int i = 0; i < count(); ++i)
    if (channel(i).lcn == lcn) return &channel(i);
  return nullptr;
}

frequencyAssignment* ChannelTable::addChannel(std::uint16_t lcn, int sightingsNeeded, std::int16_t aliasLcn) {
  // Numbers beyond the counters come from no protocol: never learned.
  if (lcn >= kSightingSlots) return nullptr;
  std::uint16_t& seen = lcnSightings[lcn];
  if (seen == 0) {
    seen = 1;
    return nullptr;
  }
  if (seen + 1 < sightingsNeeded) {
    ++seen;
    return nullptr;
  }
  if (count() >= kMaxChannels) {
    setTextColor(p_.look.normalColor);
    setTextPosition(kMessageRow, 1);
    outText(kTooMany);
    return nullptr;
  }
  if (p_.detailLog != nullptr) p_.detailLog->resize(p_.detailLog->rows() - 1, p_.detailLog->firstRow() + 1);
  seen = 0;
  int at = 0;
  while (at < count() && channel(at).lcn <= lcn) ++at;
  shiftDown(at);
  frequencyAssignment& a = channel(at);
  a.initChannel(at, lcn, aliasLcn, nullptr, bandPlanLetter, *p_.plan);
  if (p_.scanner != nullptr) p_.scanner->prepareTuning(a.tuning);
  ++*p_.channelCount;
  return &a;
}

void ChannelTable::shiftDown(int from) {
  for (int i = count() - 1; i >= from; --i) {
    frequencyAssignment& old = channel(i);
    frequencyAssignment& moved = channel(i + 1);
    const std::uint16_t oldRow = old.screenRow;
    const bool tuned = p_.scanner != nullptr && p_.scanner->current == &old.tuning;
    // The record owns its slots; moving hands them over and leaves none behind.
    moved = std::move(old);
    moved.screenRow = static_cast<std::uint16_t>(oldRow + 1);
    moved.drawLine(p_.look);
    if (tuned) {
      // The mark follows the receiver's channel off the row it was on.
      const int color = p_.scanner->markColor();
      moved.drawTuningMark(' ', color, oldRow);
      p_.scanner->currentMoved(&moved.tuning);
      if (moved.tuning.reachable()) moved.drawTuningMark('*', color);
    }
  }
  if (from < count()) channel(from).blankChannel();
}

void ChannelTable::markCwId(std::uint16_t lcn, int on) {
  for (int i = 0; i < count(); ++i) {
    frequencyAssignment& a = channel(i);
    if (a.lcn == lcn || (a.aliasLcn >= 0 && static_cast<std::uint16_t>(a.aliasLcn) == lcn)) {
      a.setCwId(on);
      return;
    }
  }
  addChannel(lcn, 2, -1);
}

void ChannelTable::markDataChannel(std::uint16_t lcn, std::int16_t aliasLcn) {
  bool matched = false;
  for (int i = 0; i < count(); ++i) {
    frequencyAssignment& a = channel(i);
    if (a.lcn != lcn) {
      if (a.state == kChannelData) a.clearCall();
      continue;
    }
    matched = true;
    a.setDataChannel();
    if (bandPlanLetter == '-') {
      const char digit = a.tuning.frequencyText[3];
      bandPlanLetter = digit == '8' || digit == '9' ? digit : '0';
      if (p_.listPlanLetter != nullptr) *p_.listPlanLetter = bandPlanLetter;
    }
    if (a.aliasLcn == -1 && usesAliases != 0) a.aliasLcn = aliasLcn;
  }
  if (!matched) addChannel(lcn, 2, aliasLcn);
}

void ChannelTable::releaseFromChannels(designation* d) {
  for (int i = 0; i < count(); ++i)
    if (channel(i).dissociate(d, *this)) return;
}

std::uint8_t ChannelTable::effectivePriority(const designation& d) const {
  return ltr::effectivePriority(d, *p_.switches, p_.newIds);
}

}  // namespace ltr
