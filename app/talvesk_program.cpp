#include "app/talvesk_program.h"

#include <memory>

#include "app/program.h"
#include "app/signals.h"
#include "capture/interrupt_capture.h"
#include "capture/platform_clock.h"
#include "capture/platform_wait.h"
#include "config/run_options.h"
#include "config/scanner_settings.h"
#include "console/console.h"
#include "console/fatal.h"
#include "console/scrlog.h"
#include "decode/decoder.h"
#include "tracker/freq_plan.h"
#include "tracker/menu_site.h"
#include "tracker/menus.h"
#include "tracker/site_tracker.h"
#include "tracker/status_line.h"
#include "tracker/tracker_loop.h"
#include "tracker/tracker_switches.h"

namespace ltr {

namespace {

constexpr int kTrackerRows = 43;

class LiveTrackerPlatform final : public TrackerPlatform {
 public:
  explicit LiveTrackerPlatform(EdgeRing& ring) : ring_(ring) {}
  EdgeRing& ring() override { return ring_; }
  std::uint64_t milliseconds() override { return platformClock().milliseconds(); }
  std::int64_t calendarSeconds() override { return platformClock().calendarSeconds(); }
  bool inputEnded() override { return inputFinished(); }
  int stopSignal() override { return pendingTerminationSignal(); }

 private:
  EdgeRing& ring_;
};

// The menus' view of whichever site model is current.
class ModelMenuSite final : public MenuSite {
 public:
  explicit ModelMenuSite(TrunkSys& s) : s_(s) {}
  std::uint8_t holdMode() const override { return s_.holdMode; }
  void holdFollowed() override { s_.holdFollowed(); }
  void holdPrevActive() override { s_.holdPrevActive(); }
  void holdNextActive() override { s_.holdNextActive(); }
  void releaseHold() override { s_.releaseHold(); }
  void holdId(std::uint16_t id, bool isPatch) override { s_.holdId(id, isPatch); }
  std::uint16_t heldGroupId() override { return s_.heldGroupId(); }
  std::uint16_t heldRadioId() override { return s_.heldRadioId(); }
  designation* findGroup(std::uint16_t id) override { return s_.findGroup(id); }
  designation* findRadio(std::uint16_t id) override { return s_.findRadio(id); }
  designation* findPatch(std::uint16_t id) override { return s_.findPatch(id, 0); }
  void saveAll() override { s_.saveAll(); }
  void discardChanges() override { s_.discardChanges(); }
  void repaintDetailLog() override {
    if (s_.detailLog != nullptr) s_.detailLog->repaint();
  }

 private:
  TrunkSys& s_;
};

NewIdPriorities newIdsOf(const ProgramSettings& p) {
  return {static_cast<std::uint8_t>(p.newRadioPriority), static_cast<std::uint8_t>(p.newGroupPriority)};
}

// The tracker on the program's decoder, ring and scanner: the site it hears
// from the start of the loop to shutdown, its menus and its status line.
class TrackerRunning final : public RunningLoop, public TrackerParts {
 public:
  explicit TrackerRunning(Program& p)
      : program_(p),
        platform_(p.capture().ring),
        systemSettings_{runOptions(),
                        switches_,
                        plan_,
                        clock_,
                        p.settings().colors,
                        newIdsOf(p.settings().program),
                        p.settings().program.type2Lurk,
                        [this] { menus_.showMainMenu(false); }},
        site_(systemSettings_, p.scanner(), p.decoder()),
        menus_(menuContext()),
        loop_(platform_, p.decoder(), *this, clock_, switches_, p.settings().colors.normalColor) {
    site_.onModelGoing([this](TrunkSys&) {
      menuSite_.reset();
      menus_.siteReplaced();
    });
    site_.onModelBuilt([this](TrunkSys&) { menus_.siteBuilt(); });
  }

  // runTracker: the checks, the menu line, the placeholder model, then the
  // passes until a way out.
  int run() override {
    if (program_.scanner() == nullptr) fatalError("Could not create scanner object");
    if (program_.settings().program.screenRows < kTrackerRows) fatalError("need 43 row mode");
    menus_.showMainMenu(true);
    clock_.nowSeconds = static_cast<std::uint32_t>(platformClock().calendarSeconds());
    site_.start();
    loop_.begin();
    switch (loop_.run()) {
      case TrackerExit::quit: return exitCode_;
      case TrackerExit::inputEnded: return 0;
      case TrackerExit::signalled: return terminationExitCode(loop_.stopSignal());
    }
    return 1;
  }

  // endTracker: the model's destructor parks the receiver and saves the
  // site's files unless the user chose not to.
  void shutdownHook() override {
    menuSite_.reset();
    site_.endTracker();
  }

  TrunkSys* currentSystem() override { return site_.currentSystem(); }
  void followCalls(TrunkSys& system) override { system.update(); }
  void updateStatusLine() override {
    StatusReadings r;
    r.nowSeconds = clock_.nowSeconds;
    r.goodBursts = site_.goodBursts;
    r.badBursts = site_.badBursts;
    TrunkSys* system = site_.currentSystem();
    r.description = system != nullptr ? system->describe() : nullptr;
    r.drainOverruns = program_.decoder().drainOverruns();
    SlicerCapture& capture = program_.capture();
    r.pinMask = capture.slicerPinMask.load();
    r.pinText = capture.slicerPinText.c_str();
    status_.update(program_.scannerText().scanTypeEnv, r, capture.ring);
  }
  void readKeyAndDispatch() override { menus_.readKeyAndDispatch(); }
  int exitRequested() const override { return exitCode_; }

 private:
  MenuContext menuContext() {
    MenuContext c;
    c.site = [this]() -> MenuSite* { return menuSite(); };
    c.scanner = program_.scanner();
    c.switches = &switches_;
    c.options = &runOptions();
    c.colors = &program_.settings().colors;
    c.settings = &program_.settingsOwner();
    c.slicer = &program_.capture();
    c.showPortSettings = [this] { showPorts(); };
    c.exitProgram = [this](int code) { exitCode_ = code; };
    return c;
  }

  MenuSite* menuSite() {
    TrunkSys* system = site_.currentSystem();
    if (system == nullptr) return nullptr;
    if (menuSiteOf_ != system || menuSite_ == nullptr) {
      menuSite_ = std::make_unique<ModelMenuSite>(*system);
      menuSiteOf_ = system;
    }
    return menuSite_.get();
  }

  void showPorts() {
    const CaptureSettings& capture = program_.settings().capture;
    showPortSettings({&program_.scannerText(), capture.slicerPortEnv.c_str(), capture.slicerModeEnv.c_str(),
                      program_.capture().slicerPort, program_.scannerPort()});
  }

  Program& program_;
  LiveTrackerPlatform platform_;
  TrackerClock clock_;
  TrackerSwitches switches_;
  FreqPlan plan_;
  TrunkSysSettings systemSettings_;
  SiteTracker site_;
  TrackerMenus menus_;
  TrackerLoop loop_;
  StatusLine status_{program_.settings().colors};
  std::unique_ptr<ModelMenuSite> menuSite_;
  const TrunkSys* menuSiteOf_ = nullptr;
  int exitCode_ = -1;
};

std::unique_ptr<RunningLoop> makeTrackerLoop(Program& p) { return std::make_unique<TrackerRunning>(p); }

}  // namespace

const ProgramProfile& talveskProfile() {
  static const ProgramProfile profile{{"talvesk", true}, kTrackerProfile, &makeTrackerLoop};
  return profile;
}

}  // namespace ltr
