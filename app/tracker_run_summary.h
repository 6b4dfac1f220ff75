// What the tracker tells its user once the terminal is back: how long it
// ran, the calls it saw on each site, and where each site's files went. It
// owns the run's one call watch: the calls it counts are the calls it hands
// on to whatever else observes the tracker (the event report).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tracker/call_watch.h"
#include "tracker/tracker_observer.h"

namespace ltr {

struct TrackerClock;

class TrackerRunSummary final : public TrackerObserver {
 public:
  // `folder`: where the site files are written (the tracker's own folder);
  // `clock` the tracker's, which dates the calls' ends.
  TrackerRunSummary(std::string folder, const TrackerClock& clock) : folder_(std::move(folder)), clock_(clock) {}

  // What else observes the tracker: the tracker's calls and the watch's
  // calls, starts, changes and ends, channels learned and holds.
  void setNext(TrackerObserver* next) { next_ = next; }
  // The loop's start and end on the program's millisecond clock.
  void started(std::uint64_t ms) { startMs_ = endMs_ = ms; running_ = true; }
  void ended(std::uint64_t ms) { endMs_ = ms; }

  // A confirmed site's model is built; a model is going (its open calls end
  // now, and its files are about to be saved unless the user chose not to).
  void modelBuilt(const TrunkSys& site);
  void modelGoing(const TrunkSys& site);

  // "Ran h:mm:ss. ..." then a paragraph a site; `failures` are the texts
  // of the outputs that could not be written ("0001Grp.txt: not saved: ...").
  void print(std::FILE* out, const std::vector<std::string>& failures) const;

  unsigned calls() const;

  void siteConfirmed(const TrunkSys& site) override;
  void channelLearned(const TrunkSys& site, std::uint16_t lcn, const std::string& frequency) override;
  void callStarted(const TrunkSys& site, const CallRecord& call) override;
  void callUpdated(const TrunkSys& site, const CallRecord& call) override;
  void callEnded(const TrunkSys& site, const CallRecord& call, std::uint32_t seconds) override;
  void updated(TrunkSys& site) override;
  void receiverMoved(TrunkSys& site, const frequencyAssignment* channel) override;
  void receiverNotAttached(TrunkSys& site) override;
  void holdChanged(const TrunkSys& site, HoldMode mode, const CallParty& held) override;
  void passportLine(const TrunkSys& site, const PassportLine& line) override;

 private:
  struct SiteSeen {
    std::uint16_t id = 0;
    std::string title;
    unsigned calls = 0;
    bool open = true;    // its model is the current one
    bool saved = false;  // it went with its files to be saved
    std::vector<std::string> files;
  };

  std::string folder_;
  const TrackerClock& clock_;
  TrackerObserver* next_ = nullptr;
  CallWatch watch_{*this};
  unsigned calls_ = 0;  // on the current site
  bool going_ = false;
  std::vector<SiteSeen> sites_;
  std::uint64_t startMs_ = 0, endMs_ = 0;
  bool running_ = false;
};

}  // namespace ltr
