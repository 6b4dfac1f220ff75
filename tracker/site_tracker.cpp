// Site identification and the site model's life: the placeholder at start,
// a new model when another site is confirmed, the last one at the end.
#include "tracker/site_tracker.h"

#include <cstdio>
#include <new>
#include <string>

#include "console/console.h"
#include "console/fatal.h"
#include "decode/decoder.h"

namespace ltr {

namespace {
constexpr int kMessageRow = 43;
}

bool SiteFilter::confirm(std::uint16_t siteId) {
  if (siteId == lastId) {
    if (repeats < repeatsNeeded) ++repeats;
  } else {
    lastId = siteId;
    repeats = 1;
  }
  return repeats == repeatsNeeded;
}

SiteTracker::SiteTracker(TrunkSysSettings& settings, Scanner* scanner, Decoder& decoder)
    : settings_(settings), scanner_(scanner), decoder_(decoder) {}

SiteTracker::~SiteTracker() {
  if (attached_) {
    decoder_.setBurstHandler({}, {});
    for (Decoder* d : extraDecoders_) d->setBurstHandler({}, {});
  }
  endTracker();
}

void SiteTracker::start() {
  system_ = buildSystem(kPlaceholderSite, TrunkSys::Role::placeholder);
  placeholder_ = true;
  decoder_.setBurstHandler([this](const CheckedBurst& c) { handleTrackerFrame(c); },
                           [this](int frameLength) { return chooseFormat(frameLength); });
  for (Decoder* d : extraDecoders_)
    d->setBurstHandler([this](const CheckedBurst& c) { handleTrackerFrame(c); },
                       [this](int frameLength) { return chooseFormat(frameLength); });
  attached_ = true;
}

void SiteTracker::clearMultiNetXors() {
  decoder_.clearMultiNetXors();
  for (Decoder* d : extraDecoders_) d->clearMultiNetXors();
}

void SiteTracker::learnCarrier(const CheckedBurst& c) {
  const bool known = carriers_.numberOf(c.rfHz) >= 0;
  const int lcn = carriers_.note(c);
  if (lcn < 0) return;
  if (!known)
    for (auto& hook : numbered_) hook(c.rfHz, lcn);
  if (system_ != nullptr && !placeholder_) system_->learnChannelFrequency(static_cast<std::uint16_t>(lcn), c.rfHz);
}

void SiteTracker::endTracker() { system_.reset(); }

std::unique_ptr<TrunkSys> SiteTracker::buildSystem(std::uint16_t siteId, TrunkSys::Role role) {
  try {
    return std::make_unique<TrunkSys>(siteId, scanner_, "LTR", settings_, role);
  } catch (const std::bad_alloc&) {
    fatalError("cannot alloc TrunkSys objects");
  }
}

int SiteTracker::chooseFormat(int frameLength) const {
  if (system_ != nullptr && system_->systemType != 0 && system_->systemType != frameLength)
    return system_->systemType;
  return frameLength;
}

void SiteTracker::identifySite(std::uint16_t siteId, char planLetter) {
  if (!siteFilter.confirm(siteId)) return;
  // The placeholder stands for no site at all: the first confirmed one,
  // whatever its id, gets a model and files of its own.
  if (system_ != nullptr && !placeholder_ && siteId == currentSiteId) {
    system_->update();
    return;
  }
  replaceSystem(siteId, planLetter);
}

void SiteTracker::replaceSystem(std::uint16_t siteId, char planLetter) {
  std::string unsaved;
  // The event memories belong to the run, not to one site's model.
  EventMemory affiliation, home;
  if (system_ != nullptr) {
    affiliation = system_->lastAffiliation;
    home = system_->lastHome;
    for (auto& hook : going_) hook(*system_);
    // What was learned and entered on the site we leave is kept, as at the
    // end of a run; the placeholder, and a model the user chose not to
    // save, keep their files as they are.
    if (placeholder_) {
      system_->discardChanges();
    } else if (system_->autoSave != 0) {
      if (!system_->saveAll()) {
        unsaved = system_->saveProblems();
        system_->reportUnsaved();
      }
      system_->autoSave = 0;
    }
    system_.reset();
  }
  currentSiteId = siteId;
  system_ = buildSystem(siteId, TrunkSys::Role::site);
  system_->lastAffiliation = affiliation;
  system_->lastHome = home;
  const bool first = placeholder_;
  placeholder_ = false;
  applyProtocol(*system_, planLetter);
  for (auto& hook : built_) hook(*system_);
  if (first) replayForSite(siteId);
  if (!unsaved.empty()) {
    char line[96];
    std::snprintf(line, sizeof line, "%-79.79s", ("NOT SAVED: " + unsaved).c_str());
    setTextColor(settings_.colors.errorColor);
    setTextPosition(kMessageRow, 1);
    outText(line);
  }
}

void SiteTracker::applyProtocol(TrunkSys& sys, char planLetter) {
  for (char& letter : sys.bankLetters)
    if (letter == '?') letter = '5';
  char& plan = sys.freqList->planLetter;
  char& band = sys.channelTable().bandPlanLetter;
  sys.protocolLabel = "LTR";
  switch (frameLength_) {
    case kMultiNetLength:
      sys.typeName = " Multi-Net";
      if (plan == '-') plan = band = '8';
      sys.systemType = kMultiNetLength;
      break;
    case kPassportLength:
      sys.typeName = " Passport";
      if (plan == '8' || plan == '-') plan = band = planLetter == '-' ? 'F' : planLetter;
      sys.systemType = kPassportLength;
      clearMultiNetXors();
      break;
    default:
      sys.typeName = " Regular";
      plan = band = '0';
      sys.systemType = kRegularLength;
      clearMultiNetXors();
      break;
  }
}

}  // namespace ltr
