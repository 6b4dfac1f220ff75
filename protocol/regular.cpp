#include "protocol/regular.h"

namespace ltr {

namespace {
bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }
}  // namespace

bool regularInRange(const LtrBurst& b) {
  return inRange(b.channel, 1, kRegularMaxRepeater) && inRange(b.home, 1, kRegularMaxRepeater) &&
         b.free <= kRegularMaxRepeater;
}

RegularKind regularKind(const LtrBurst& b) {
  const int g = b.channel, h = b.home, G = b.group, f = b.free;
  if (!regularInRange(b)) {
    if (g == kRegularExtendedChannel && inRange(G, 1, kRegularMaxExtendedGroup)) return RegularKind::extendedUnkey;
    if (g == kRegularExtendedChannel && G == kRegularCwIdGroup) return RegularKind::extendedCwId;
    return RegularKind::unknown;
  }
  if (inRange(G, 1, kRegularMaxUserGroup)) return RegularKind::call;
  if (g != h) return RegularKind::unknown;
  switch (G) {
    case kRegularCwIdGroup: return RegularKind::cwId;
    case kLtrNetCwIdGroup: return RegularKind::ltrNetCwId;
    case kRegularIdleGroup: return g == f ? RegularKind::idle : RegularKind::groupUnkey;
    default: return RegularKind::unknown;
  }
}

bool regularChannelsUsable(const LtrBurst& b) {
  return inRange(b.channel, 1, kRegularMaxRepeater) && b.free <= kRegularMaxRepeater;
}

bool regularStartsCall(const LtrBurst& b) { return b.group < kRegularCwIdGroup; }

}  // namespace ltr
