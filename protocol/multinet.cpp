#include "protocol/multinet.h"

namespace ltr {

MultiNetKind multiNetKind(const LtrBurst& b) {
  if (b.home < 1 || b.home > kMultiNetMaxHome) return MultiNetKind::unknown;
  if (b.group >= 1 && b.group <= kMultiNetMaxGroup && b.userId <= kMultiNetMaxUser)
    return b.channel == kMultiNetUnkeyLcn ? MultiNetKind::unkey : MultiNetKind::call;
  if (b.group == kMultiNetIdleGroup && b.userId == kMultiNetIdleUser) return MultiNetKind::idle;
  return MultiNetKind::unknown;
}

MultiNetChannelUse multiNetChannelUse(const LtrBurst& b) {
  if (b.group == kMultiNetCwIdGroup) return MultiNetChannelUse::cwId;
  if (b.group < kMultiNetIdleGroup && b.userId < kMultiNetIdleUser) return MultiNetChannelUse::call;
  if (b.group == kMultiNetIdleGroup && b.userId == kMultiNetIdleUser && b.channel != b.free)
    return MultiNetChannelUse::dataChannel;
  return MultiNetChannelUse::none;
}

}  // namespace ltr
