#include "protocol/passport.h"

namespace ltr {

namespace {

PassportKind channelMessage(int type) {
  switch (type) {
    case 0: case 2: case 4: case 9: return PassportKind::call;
    case 1: return PassportKind::ack;
    case 3: return PassportKind::homeChannel;
    case 5: return PassportKind::page;
    case 6: return PassportKind::radioId;
    case 11: return PassportKind::registration;
    default: return PassportKind::otherMessage;
  }
}

}  // namespace

PassportKind passportKind(const LtrBurst& b) {
  const int c = b.channel;
  if (c >= 1 && c <= kPassportMaxChannelLcn) return channelMessage(b.messageType);
  if (c == kPassportSiteLcn || c == kPassportSiteLcnAlternate)
    return b.messageType == 1 ? PassportKind::siteInfo : PassportKind::otherSiteInfo;
  if (c == kPassportUnkeyLcn) return b.messageType == 1 ? PassportKind::unkey : PassportKind::otherUnkey;
  return PassportKind::unknownLcn;
}

PassportSiteInfo passportSiteInfo(const LtrBurst& b) {
  const int i = b.group;
  return {i & 0xF, (i >> 4) & 7, (i & 0x80) != 0, (i >> 8) & 0xF, (i >> 12) & 7, (i & 0x8000) != 0};
}

PassportSiteUse passportSiteUse(const LtrBurst& b, int frameState) {
  const int c = b.channel, t = b.messageType;
  if (frameState == 0)
    return c == kPassportSiteLcnAlternate && t == 1 ? PassportSiteUse::siteMessage : PassportSiteUse::none;
  if (c < kPassportSiteLcn && (t == 0 || t == 2))
    return b.group == kPassportCwIdGroup ? PassportSiteUse::cwId : PassportSiteUse::call;
  if (c == kPassportSiteLcn && t == 1) return PassportSiteUse::siteMessage;
  if ((t == 1 || t == 5) && c < kPassportSiteLcn) return PassportSiteUse::learnChannel;
  if (t == 3 && b.free == kPassportNoChannelLcn) return PassportSiteUse::homeChannel;
  if (t == 11) return PassportSiteUse::affiliation;
  return PassportSiteUse::none;
}

bool passportSiteUseLearnsFree(PassportSiteUse use) {
  switch (use) {
    case PassportSiteUse::call:
    case PassportSiteUse::cwId:
    case PassportSiteUse::learnChannel:
    case PassportSiteUse::affiliation: return true;
    default: return false;
  }
}

}  // namespace ltr
