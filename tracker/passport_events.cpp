// Passport's event lines: radios affiliating with a group, home channels
// and neighbour sites, each written once and not repeated for a while.
#include <cstdio>
#include <string>

#include "designations/designation.h"
#include "tracker/freq_plan.h"
#include "tracker/tracker_switches.h"
#include "tracker/tracker_observer.h"
#include "tracker/trunk_sys.h"

namespace ltr {

namespace {
constexpr std::uint32_t kRepeatSeconds = 6;
constexpr int kTitleWidth = 25;
}  // namespace

bool TrunkSys::eventRepeats(EventMemory& memory, std::uint16_t siteField, std::uint16_t id) {
  const std::uint32_t now = settings_.clock.nowSeconds;
  if (memory.valid && memory.siteField == siteField && memory.id == id &&
      now - memory.seconds < kRepeatSeconds)
    return true;
  memory = EventMemory{true, siteField, id, now};
  return false;
}

bool TrunkSys::filteredOut(const designation& d) const {
  return settings_.filterLog && effectivePriority(d) > settings_.switches.scanThreshold;
}

void TrunkSys::showAffiliation(std::uint16_t siteField, std::uint16_t id) {
  if (eventRepeats(lastAffiliation, siteField, id) || id == 0) return;
  const designation* d = findGroup(id);
  if (filteredOut(*d)) return;
  char line[96];
  std::snprintf(line, sizeof line,
                idFormat() == IdFormat::hexadecimal ? "%*.*s #%.2hX-#%.4hX Af->" : "%*.*s %3hu-%5hu Af->",
                kTitleWidth, kTitleWidth, d->title, siteField, d->id);
  logEvent(line, 'a');
  if (TrackerObserver* o = observer())
    o->passportLine(*this, {PassportLine::affiliation, siteField, d->id, d->title, {}});
}

void TrunkSys::showHome(std::uint16_t siteField, std::uint16_t id, std::uint16_t lcn) {
  if (eventRepeats(lastHome, siteField, id) || id == 0) return;
  const designation* d = findGroup(id);
  if (filteredOut(*d)) return;
  const std::string frequency = settings_.plan.formatFrequency(lcn, freqList->planLetter);
  char line[112];
  std::snprintf(line, sizeof line,
                idFormat() == IdFormat::hexadecimal ? "%*.*s #%.2hX-#%.4hX Home f=%s"
                                                    : "%*.*s %3hu-%5hu Home f=%s",
                kTitleWidth, kTitleWidth, d->title, siteField, d->id, frequency.c_str());
  logEvent(line, 'a');
  if (TrackerObserver* o = observer())
    o->passportLine(*this, {PassportLine::home, siteField, d->id, d->title, frequency});
}

void TrunkSys::showNeighbor(std::uint16_t lcn, std::uint16_t id) {
  for (std::uint16_t& slot : neighbors) {
    if (slot == lcn) return;
    if (slot != 0xFFFF) continue;
    slot = lcn;
    const char plan = static_cast<char>('A' + ((id >> 8) & 0xF));
    const std::string frequency = settings_.plan.formatFrequency(lcn, plan);
    const std::string line = "Neighbor using f=" + frequency;
    logEvent(line.c_str(), 'n');
    if (TrackerObserver* o = observer())
      o->passportLine(*this, {PassportLine::neighbor, 0, id, {}, frequency});
    return;
  }
}

}  // namespace ltr
