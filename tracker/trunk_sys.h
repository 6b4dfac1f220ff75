// The live model of one trunked site: its identity, its channels, the
// radios, groups and patches heard there, and the files it is read from and
// saved to. One exists at a time; it is replaced when the site changes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/colors.h"
#include "designations/desig_list.h"
#include "tracker/call_rules.h"
#include "tracker/channel_table.h"
#include "tracker/freq_list.h"
#include "tracker/map_list.h"
#include "tracker/msg_list.h"
#include "tracker/page_log.h"
#include "tracker/site_files.h"

namespace ltr {

class FreqPlan;
class RunOptions;
class Scanner;
class scrlog;
struct TrackerSwitches;
class TrackerObserver;

// The main loop's time base, read once a pass.
struct TrackerClock {
  std::uint32_t nowSeconds = 0;
  std::uint32_t nowTicks = 0;
};

// What a model takes from the program; the references outlive every model.
struct TrunkSysSettings {
  RunOptions& runOptions;
  TrackerSwitches& switches;
  FreqPlan& plan;  // takes the site's map file while the model lives
  const TrackerClock& clock;
  ScreenColors colors;
  NewIdPriorities newIds;
  bool type2Lurk = false;
  // Called after a system file's OPTIONS= line is applied.
  std::function<void()> optionsApplied;
  // FILTERLOG: Passport event lines of IDs above the threshold are dropped.
  bool filterLog = false;
  // Told of the Passport event lines as they are written; may be null.
  TrackerObserver* observer = nullptr;
};

// One kind of Passport event line, remembered so a repeat is not written again.
struct EventMemory {
  bool valid = false;
  std::uint16_t siteField = 0;
  std::uint16_t id = 0;
  std::uint32_t seconds = 0;
};

class TrunkSys {
 public:
  static constexpr const char* kVersionText = "Velmar384 beta ec4";

  // The model of a confirmed site, or the one that stands in before any
  // site is heard: that one reads the files of its id but writes none (no
  // page log, no save) and tells the observer nothing.
  enum class Role { site, placeholder };

  // Reads the site's files and draws its screen.
  TrunkSys(std::uint16_t systemId, Scanner* scanner, const char* protocolLabel,
           TrunkSysSettings& settings, Role role = Role::site);
  TrunkSys(const TrunkSys&) = delete;
  TrunkSys& operator=(const TrunkSys&) = delete;
  // Parks the receiver, saves unless told not to (or ending on a fatal
  // error), and blanks what the model drew.
  virtual ~TrunkSys();

  // Writes every file of the site; row 43 says what was saved, or what could
  // not be and that those files were kept. True when nothing failed.
  bool saveAll();
  // The files stay as they are when the model goes.
  void discardChanges();

  designation* findGroup(std::uint16_t id);
  designation* findRadio(std::uint16_t id);
  designation* findPatch(std::uint16_t id, int noCreate);

  frequencyAssignment* channelForLcn(std::uint16_t lcn, std::int16_t aliasLcn) {
    return table_->channelForLcn(lcn, aliasLcn);
  }
  frequencyAssignment* addChannel(std::uint16_t lcn, int sightingsNeeded, std::int16_t aliasLcn) {
    return table_->addChannel(lcn, sightingsNeeded, aliasLcn);
  }
  void markCwId(std::uint16_t lcn, int on) { table_->markCwId(lcn, on); }
  void markDataChannel(std::uint16_t lcn, std::int16_t aliasLcn) {
    table_->markDataChannel(lcn, aliasLcn);
  }
  void releaseFromChannels(designation* d) { table_->releaseFromChannels(d); }
  ChannelTable& channelTable() { return *table_; }
  // An SDR's carrier at `hz` carries channel `lcn`: the channel (learned
  // by its sightings as any other) takes the frequency unless it has one,
  // and keeps it in every save. True when it took it.
  bool learnChannelFrequency(std::uint16_t lcn, double hz);

  // protocolLabel then typeName, "unknown" before the site is identified.
  const char* describe();
  // "Mmm dd hh:mm:ss " of nowSeconds, rebuilt once a second.
  const char* timeTextNow();
  // The event line to the page log, the detail log, both or neither, by the
  // run-time option of optionLetter.
  void logEvent(const char* text, char optionLetter);
  // The bank letters on row 2 (the main loop's housekeeping).
  void showBankLetters() const;

  // Call set-up by the burst handlers: a group call on a channel, dropped
  // while the channel number is still being learned.
  void regularCall(std::uint16_t lcn, std::uint16_t id, std::uint16_t serviceCode);
  void passportCall(std::uint16_t lcn, std::uint16_t id, std::uint16_t serviceCode);
  void multinetCall(std::uint16_t lcn, std::uint16_t id, std::uint16_t callerId,
                    std::uint16_t serviceCode);
  // Passport event lines through logEvent; repeats within 6 seconds are dropped.
  void showAffiliation(std::uint16_t siteField, std::uint16_t id);
  void showHome(std::uint16_t siteField, std::uint16_t id, std::uint16_t lcn);
  // Once per neighbour channel and model, for at most 64 of them.
  void showNeighbor(std::uint16_t lcn, std::uint16_t id);

  // Call following. update() is the model's periodic part: the alert tone
  // aged, then selectCall in search mode or followHold in hold mode. While
  // fast following, a followed call that ends in it hands the receiver on
  // in the same update.
  void update();
  // Fast following: the call on a channel of the table ends at its unkey;
  // groupId -1 ends whichever call is there, another only that group's.
  // True when a call ended.
  bool endCallAtUnkey(std::uint16_t lcn, int groupId);
  // Some call's ageing is due at nowTicks: an update now moves it on.
  bool callAgeingDue(std::uint32_t nowTicks) const;
  // The channel the receiver is tuned to, or null (parked, or never tuned).
  frequencyAssignment* tunedChannel();
  void selectCall();
  void followHold();
  frequencyAssignment* findFollowed();
  std::uint8_t effectivePriority(const designation& d) const;
  // How IDs are shown now (the run-time option 'f').
  IdFormat idFormat() const;
  // The user edited d: every call it takes part in is priced and drawn again
  // now, and a followed one is followed at its new priority.
  void designationEdited(const designation& d);
  // Hold operations of the key commands and the ID entry.
  void releaseHold();
  void holdId(std::uint16_t id, bool isPatch);
  // Nothing when c has no call to hold (its primary is gone).
  void holdChannel(frequencyAssignment* c);
  void holdFollowed();
  void holdNextActive();
  void holdPrevActive();
  std::uint16_t heldGroupId() const;
  std::uint16_t heldRadioId() const;
  // The channel the last update chose (its followed flag), or null.
  frequencyAssignment* followedChannel();

  // Alert tones: started when an active call of a marked ID is drawn,
  // switched off by update() once their ticks have passed.
  void ageAlertTone();
  bool toneSounding() const { return toneOn_; }
  // What the last saveAll could not save; empty when everything was saved.
  const std::string& saveProblems() const { return saveProblems_; }
  // The files the last saveAll could not save, kept for the end of the run
  // (said once the terminal is back, and the run's exit code).
  void reportUnsaved() const;
  // "NAME: reason" of each site file that is there but could not be read.
  const std::vector<std::string>& readProblems() const { return readProblems_; }
  // How channel lines are drawn now (the ID format may have changed); an
  // active call drawn with it may start the model's alert tone.
  ChannelLook channelLook();

  std::uint32_t beepSince = 0;
  std::uint32_t beepStartTick = 0;
  std::uint32_t beepTicks = 0;
  std::uint16_t systemId;
  char bankLetters[9] = "????????";
  char bankGroupFlags[9] = "nnnnnnnn";
  std::unique_ptr<mapList> maps;
  std::string systemTitle;
  std::unique_ptr<GroupDesigList> groups;
  std::unique_ptr<DesigList> radios;
  std::unique_ptr<PatchDesigList> patches;
  std::unique_ptr<FreqList> freqList;
  frequencyAssignment* channels = nullptr;
  Scanner* scanner;
  std::unique_ptr<PageLog> pageLog;
  std::array<std::uint16_t, 64> neighbors{};
  std::int32_t channelCount = 0;
  std::int32_t autoSave = 1;
  SiteFiles files;
  char scratchText[46] = {};
  std::unique_ptr<msgList> messages;
  std::uint8_t holdMode = 0;
  designation* heldFirst = nullptr;
  designation* followedFirst = nullptr;
  designation* followedSecond = nullptr;
  std::uint8_t followedPriority = 100;
  char timeText[52] = {};
  std::uint32_t timeTextSecond = 0;
  const char* protocolLabel = "unknown";
  const char* typeName = "";
  std::int32_t systemType = 0;
  std::unique_ptr<scrlog> detailLog;
  // Carried over to the next model by the site tracker.
  EventMemory lastAffiliation;
  EventMemory lastHome;

 private:
  void setUpCall(std::uint16_t lcn, std::uint16_t id, std::uint16_t serviceCode, char mapType);
  void channelPass(const std::function<void(frequencyAssignment&)>& test);
  void showHoldLine() const;
  void alertFor(const frequencyAssignment& a);
  bool eventRepeats(EventMemory& memory, std::uint16_t siteField, std::uint16_t id);
  bool filteredOut(const designation& d) const;
  void tuneTo(frequencyAssignment* a);
  // Once per channel: a call that would be followed is on a channel with no
  // frequency, so the user learns which line the system file lacks.
  void noteUntunable(const frequencyAssignment& c);

  void drawHeader(const char* versionLabel) const;
  void loadFrequencies();
  // Returns how many designations the bank letters kept against their layout.
  int applyBankLetters();
  void noteKeptDesignations(int kept);
  TrackerObserver* observer() const { return role_ == Role::site ? settings_.observer : nullptr; }
  void showTitle() const;
  void blankRowTwo() const;
  std::string saveSystemFile(int& error);
  void showReadProblems();

  TrunkSysSettings& settings_;
  Role role_;
  SystemFileSettings fileSettings_;
  std::unique_ptr<ChannelTable> table_;
  std::string description_;
  std::string saveProblems_;
  struct Unsaved {
    std::string file, text;
  };
  std::vector<Unsaved> unsaved_;
  std::vector<std::string> readProblems_;
  bool saving_ = false;
  std::set<std::uint16_t> untunableNoted_;
  // beepSince and beepStartTick may hold 0 as a real time; these say whether they are set.
  bool toneLock_ = false;
  bool toneOn_ = false;
};

}  // namespace ltr
