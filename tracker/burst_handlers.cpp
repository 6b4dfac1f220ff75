// What each protocol's bursts do to the site model: calls on channels,
// channel numbers learned from free-channel fields, CW Id and data channel
// markers, and Passport's event lines.
#include <algorithm>

#include "console/console.h"
#include "decode/checked_burst.h"
#include "protocol/multinet.h"
#include "protocol/passport.h"
#include "protocol/regular.h"
#include "tracker/freq_plan.h"
#include "tracker/site_tracker.h"
#include "tracker/tracker_switches.h"

namespace ltr {

namespace {

constexpr int kSpinnerRow = 1, kSpinnerColumn = 51;
constexpr const char* kSpinner = "-/|\\";

std::uint16_t u16(int v) { return static_cast<std::uint16_t>(v); }

}  // namespace

void SiteTracker::handleTrackerFrame(const CheckedBurst& c) {
  frameLength_ = c.frameLength;
  // Fast following steers the receiver the moment a burst changes a call.
  const TrunkSys* before = fastFollowing() ? system_.get() : nullptr;
  const CallPicture was = before != nullptr ? callPicture() : CallPicture{};
  switch (c.format) {
    case FrameFormat::regular: handleRegular(c.burst); break;
    case FrameFormat::multiNet:
      if (c.good) handleMultiNet(c.burst, c.dataXor, c.crcXor);
      break;
    case FrameFormat::passport: handlePassport(c.burst); break;
  }
  if (c.rfHz > 0) learnCarrier(c);
  // A model built by this burst has done its own start.
  if (before != nullptr && system_.get() == before && !(callPicture() == was)) system_->update();
}

bool SiteTracker::fastFollowing() const {
  return settings_.switches.fastFollow != 0 && system_ != nullptr && !placeholder_;
}

SiteTracker::CallPicture SiteTracker::callPicture() const {
  CallPicture p;
  p.count = std::min<int>(system_->channelCount, ChannelTable::kMaxChannels);
  for (int i = 0; i < p.count; ++i) {
    const frequencyAssignment& c = system_->channels[i];
    p.states[static_cast<std::size_t>(i)] = c.state;
    p.calls[static_cast<std::size_t>(i)] = c.primary;
  }
  return p;
}

// Group 255 on a repeater's own channel says no call is there; an extended
// unkey names the channel and the group whose call ended.
void SiteTracker::regularUnkey(const LtrBurst& b) {
  if (system_->systemType != kRegularLength || system_->systemId != b.area) return;
  switch (regularKind(b)) {
    case RegularKind::idle:
    case RegularKind::groupUnkey: system_->endCallAtUnkey(u16(b.channel), -1); break;
    case RegularKind::extendedUnkey: system_->endCallAtUnkey(u16(b.free), (b.home << 8) + b.group); break;
    default: break;
  }
}

// LCN 1021 names the channel and group whose call ended; the idle pattern
// on the free channel says that no call is there.
void SiteTracker::multiNetUnkey(const LtrBurst& b, std::uint16_t siteId) {
  if (system_->systemType != kMultiNetLength || system_->systemId != siteId) return;
  switch (multiNetKind(b)) {
    case MultiNetKind::unkey: system_->endCallAtUnkey(u16(b.free), (b.home << 8) + b.group); break;
    case MultiNetKind::idle:
      if (b.channel == b.free) system_->endCallAtUnkey(u16(b.channel), -1);
      break;
    default: break;
  }
}

// LCN 2047 names, in its free field, the channel whose call ended. A frame
// found while hunting is not trusted with it.
void SiteTracker::passportUnkey(const LtrBurst& b) {
  if (system_->systemType != kPassportLength || b.frameState == 0) return;
  if (passportKind(b) == PassportKind::unkey) system_->endCallAtUnkey(u16(b.free), b.group);
}

bool SiteTracker::countBurst(Protocol protocol, bool bad) {
  if (settings_.switches.frameIndicator != 0) {
    std::uint16_t& at = spinners_[protocol];
    at = static_cast<std::uint16_t>((at + 1) & 3);
    const char mark[2] = {kSpinner[at], '\0'};
    setTextColor(settings_.colors.normalColor);
    setTextPosition(kSpinnerRow, kSpinnerColumn);
    outText(mark);
  }
  if (bad) {
    ++badBursts;
    return false;
  }
  ++goodBursts;
  return true;
}

bool SiteTracker::keptForFirstSite(Protocol protocol, const LtrBurst& b, std::uint16_t siteId) {
  if (!placeholder_) return false;
  if (heard_.size() >= kHeardLimit) heard_.pop_front();
  heard_.push_back({protocol, b, siteId});
  return true;
}

void SiteTracker::replayForSite(std::uint16_t siteId) {
  std::deque<Heard> heard;
  heard.swap(heard_);
  for (const Heard& h : heard) {
    switch (h.protocol) {
      case kRegular:
        if (h.siteId == siteId) applyRegular(h.burst);
        break;
      case kMultiNet:
        if (h.siteId == siteId) applyMultiNet(h.burst);
        break;
      case kPassport:
        if ((h.siteId >> 12) == (siteId >> 12)) applyPassport(h.burst, true);
        break;
    }
  }
}

void SiteTracker::handleRegular(const LtrBurst& b) {
  if (!countBurst(kRegular, b.crcError != 0) || system_ == nullptr) return;
  if (fastFollowing()) regularUnkey(b);
  if (!regularChannelsUsable(b)) return;
  // A burst of the other area of a known Regular site.
  if (system_->systemType == kRegularLength && system_->systemId != b.area) return;
  const std::uint16_t siteId = u16(regularSiteId(b));
  identifySite(siteId, '-');
  if (!keptForFirstSite(kRegular, b, siteId)) applyRegular(b);
}

void SiteTracker::applyRegular(const LtrBurst& b) {
  TrunkSys& sys = *system_;  // identification may have replaced it
  if (regularStartsCall(b)) sys.regularCall(u16(b.channel), u16((b.home << 8) + b.group), 0);
  if (b.free != 0) sys.channelForLcn(u16(b.free), -1);
}

void SiteTracker::handleMultiNet(const LtrBurst& b, std::uint64_t dataXor, std::uint8_t crcXor) {
  const bool bad = b.crcError != 0 || !multiNetLearned(dataXor, crcXor);
  if (!countBurst(kMultiNet, bad) || system_ == nullptr) return;
  if (fastFollowing()) multiNetUnkey(b, u16(multiNetSiteId(dataXor, crcXor)));
  if (settings_.plan.isValidLcn(u16(b.channel), system_->freqList->planLetter) == 0) return;
  if (!multiNetFreeUsable(b)) return;
  const std::uint16_t siteId = u16(multiNetSiteId(dataXor, crcXor));
  identifySite(siteId, '-');
  if (!keptForFirstSite(kMultiNet, b, siteId)) applyMultiNet(b);
}

void SiteTracker::applyMultiNet(const LtrBurst& b) {
  TrunkSys& sys = *system_;
  switch (multiNetChannelUse(b)) {
    case MultiNetChannelUse::cwId: sys.markCwId(u16(b.channel), 1); break;
    case MultiNetChannelUse::call:
      sys.multinetCall(u16(b.channel), u16((b.home << 8) + b.group), u16(b.userId), 0);
      break;
    case MultiNetChannelUse::dataChannel: sys.markDataChannel(u16(b.channel), -1); break;
    case MultiNetChannelUse::none: break;
  }
  if (b.free != 0) sys.channelForLcn(u16(b.free), -1);
}

void SiteTracker::handlePassport(const LtrBurst& b) {
  if (!countBurst(kPassport, b.crcError != 0) || system_ == nullptr) return;
  if (system_->systemType == kPassportLength && (system_->systemId >> 12) != b.area) return;
  if (fastFollowing()) passportUnkey(b);
  const PassportSiteUse use = passportSiteUse(b, b.frameState);
  if (use == PassportSiteUse::siteMessage) {
    passportSiteMessage(b);
    return;
  }
  if (!keptForFirstSite(kPassport, b, u16(b.area << 12))) applyPassport(b, false);
}

void SiteTracker::applyPassport(const LtrBurst& b, bool replayed) {
  TrunkSys& sys = *system_;
  const PassportSiteUse use = passportSiteUse(b, b.frameState);
  switch (use) {
    case PassportSiteUse::call: sys.passportCall(u16(b.channel), u16(b.group), 0); break;
    case PassportSiteUse::cwId: sys.markCwId(u16(b.channel), 1); break;
    case PassportSiteUse::siteMessage:
      // Replayed, it has been identified already: only its neighbour is news.
      if (replayed && passportFreeUsable(b.free)) sys.showNeighbor(u16(b.free), u16(b.group));
      return;
    case PassportSiteUse::learnChannel:
      if (b.channel != 0) sys.channelForLcn(u16(b.channel), -1);
      break;
    case PassportSiteUse::homeChannel: sys.showHome(u16(b.site), u16(b.group), u16(b.channel)); break;
    case PassportSiteUse::affiliation: sys.showAffiliation(u16(b.site), u16(b.group)); break;
    case PassportSiteUse::none: break;
  }
  if (passportSiteUseLearnsFree(use) && passportFreeUsable(b.free)) sys.channelForLcn(u16(b.free), -1);
}

void SiteTracker::passportSiteMessage(const LtrBurst& b) {
  const std::uint16_t siteId = u16(passportSiteId(b));
  identifySite(siteId, passportPlanLetter(b));
  if (!keptForFirstSite(kPassport, b, siteId) && passportFreeUsable(b.free))
    system_->showNeighbor(u16(b.free), u16(b.group));
}

}  // namespace ltr
