// Calls put on channels by the burst handlers: every call is a group call,
// continued while the same group is heard, replaced when another one is.
#include "designations/designation.h"
#include "tracker/tracker_switches.h"
#include "tracker/trunk_sys.h"

namespace ltr {

void TrunkSys::setUpCall(std::uint16_t lcn, std::uint16_t id, std::uint16_t serviceCode,
                         char mapType) {
  frequencyAssignment* ch = channelForLcn(lcn, -1);
  if (ch == nullptr) return;  // the number is still being learned
  designation* d = findGroup(id);
  d->lastNoted = settings_.clock.nowSeconds;
  d->mapType = mapType;
  if (!(ch->callType == 'G' && ch->primary == d)) {
    ch->clearCall();
    ch->serviceCode = serviceCode;
    ch->setmaxtype('G', d, nullptr, nullptr, channelTable());
  }
  ch->hit = 1;
}

void TrunkSys::regularCall(std::uint16_t lcn, std::uint16_t id, std::uint16_t serviceCode) {
  setUpCall(lcn, id, serviceCode, '5');
}

void TrunkSys::passportCall(std::uint16_t lcn, std::uint16_t id, std::uint16_t serviceCode) {
  setUpCall(lcn, id, serviceCode, '0');
}

void TrunkSys::multinetCall(std::uint16_t lcn, std::uint16_t id, std::uint16_t callerId,
                            std::uint16_t serviceCode) {
  frequencyAssignment* ch = channelForLcn(lcn, -1);
  if (ch == nullptr) return;
  const std::uint32_t now = settings_.clock.nowSeconds;
  designation* d = findGroup(id);
  d->lastNoted = now;
  d->mapType = '5';
  designation* r = nullptr;
  if (settings_.switches.verbose != 0) {
    r = findRadio(callerId);
    r->lastNoted = now;
    r->mapType = '0';
    designation::autoTitle(*r, *d, idFormat());
  }
  // Whether this continues the call on the channel is the association's to decide.
  ch->serviceCode = serviceCode;
  ch->setmaxtype('G', d, r, nullptr, channelTable());
  ch->hit = 1;
}

}  // namespace ltr
