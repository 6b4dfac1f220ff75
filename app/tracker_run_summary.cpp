#include "app/tracker_run_summary.h"

#include <algorithm>

#include "console/plain_text.h"
#include "designations/designation.h"
#include "tracker/trunk_sys.h"

namespace ltr {

namespace {

bool failed(const std::string& file, const std::vector<std::string>& failures) {
  const std::string head = file + ": ";
  for (const std::string& f : failures)
    if (f.compare(0, head.size(), head) == 0) return true;
  return false;
}

}  // namespace

void TrackerRunSummary::modelBuilt(const TrunkSys& site) {
  watch_.modelBuilt(site);
  going_ = false;
  calls_ = 0;
  SiteSeen s;
  s.id = site.systemId;
  s.title = site.systemTitle;
  // The files every save writes, in the order it writes them.
  s.files = {site.files.sysFile, site.files.groupFile, site.files.radioFile, site.files.patchFile};
  sites_.push_back(std::move(s));
}

void TrackerRunSummary::modelGoing(const TrunkSys& site) {
  // The start-up model stands for no site; it is never built here, yet its
  // calls end as any model's do.
  const bool built = !sites_.empty() && sites_.back().open && sites_.back().id == site.systemId;
  if (built) {
    going_ = true;
    SiteSeen& s = sites_.back();
    s.open = false;
    s.calls = calls_;
    s.saved = site.autoSave != 0;
    s.title = site.systemTitle;
  }
  watch_.modelGoing(site, clock_.nowSeconds);
}

unsigned TrackerRunSummary::calls() const {
  unsigned n = 0;
  for (const SiteSeen& s : sites_) n += s.open ? calls_ : s.calls;
  return n;
}

void TrackerRunSummary::print(std::FILE* out, const std::vector<std::string>& failures) const {
  if (!running_) return;
  const std::uint64_t seconds = (endMs_ - startMs_) / 1000;
  std::fprintf(out, "Ran %llu:%02u:%02u. Calls seen: %u.\n", static_cast<unsigned long long>(seconds / 3600),
               static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60), calls());
  if (sites_.empty()) std::fprintf(out, "No site was confirmed: no site files written.\n");
  const std::string folder = folder_.empty() || folder_.back() == '/' ? folder_ : folder_ + "/";
  for (const SiteSeen& s : sites_) {
    const unsigned calls = s.open ? calls_ : s.calls;
    std::fprintf(out, "Site %04x (%s): %u call%s, files %s:\n", s.id, escapeControls(s.title).c_str(), calls,
                 calls == 1 ? "" : "s", s.saved ? "saved" : "left as they were (quit without saving)");
    for (const std::string& f : s.files) {
      const char* note = s.saved && failed(f, failures) ? " (not saved, above)" : "";
      std::fprintf(out, "  %s%s\n", escapeControls(folder + f).c_str(), note);
    }
  }
  std::fflush(out);
}

void TrackerRunSummary::siteConfirmed(const TrunkSys& site) {
  if (next_ != nullptr) next_->siteConfirmed(site);
}
void TrackerRunSummary::channelLearned(const TrunkSys& site, std::uint16_t lcn, const std::string& frequency) {
  if (next_ != nullptr) next_->channelLearned(site, lcn, frequency);
}
void TrackerRunSummary::callStarted(const TrunkSys& site, const CallRecord& call) {
  if (!going_) ++calls_;
  if (next_ != nullptr) next_->callStarted(site, call);
}
void TrackerRunSummary::callUpdated(const TrunkSys& site, const CallRecord& call) {
  if (next_ != nullptr) next_->callUpdated(site, call);
}
void TrackerRunSummary::callEnded(const TrunkSys& site, const CallRecord& call, std::uint32_t seconds) {
  if (next_ != nullptr) next_->callEnded(site, call, seconds);
}
void TrackerRunSummary::updated(TrunkSys& site) {
  watch_.afterPass(site, clock_.nowSeconds);
  if (next_ != nullptr) next_->updated(site);
}
// The call the receiver goes to has started, and the hold that moved it is
// known, before the move is told.
void TrackerRunSummary::receiverMoved(TrunkSys& site, const frequencyAssignment* channel) {
  watch_.afterPass(site, clock_.nowSeconds);
  if (next_ != nullptr) next_->receiverMoved(site, channel);
}
void TrackerRunSummary::receiverNotAttached(TrunkSys& site) {
  watch_.afterPass(site, clock_.nowSeconds);
  if (next_ != nullptr) next_->receiverNotAttached(site);
}
void TrackerRunSummary::holdChanged(const TrunkSys& site, HoldMode mode, const CallParty& held) {
  if (next_ != nullptr) next_->holdChanged(site, mode, held);
}
void TrackerRunSummary::passportLine(const TrunkSys& site, const PassportLine& line) {
  if (next_ != nullptr) next_->passportLine(site, line);
}

}  // namespace ltr
