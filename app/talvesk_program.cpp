#include "app/talvesk_program.h"

#include <memory>

#include "app/program.h"
#include "app/signals.h"
#include "capture/interrupt_capture.h"
#include "capture/platform_clock.h"
#include "capture/platform_wait.h"
#include "config/run_options.h"
#include "console/console.h"
#include "console/fatal.h"
#include "decode/decoder.h"
#include "tracker/freq_plan.h"
#include "tracker/status_line.h"
#include "tracker/tracker_loop.h"
#include "tracker/tracker_switches.h"

namespace ltr {

namespace {

constexpr std::uint16_t kPlaceholderSite = 0x1234;
constexpr int kTrackerRows = 43;
constexpr int kKeyEsc = 27;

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

NewIdPriorities newIdsOf(const ProgramSettings& p) {
  return {static_cast<std::uint8_t>(p.newRadioPriority), static_cast<std::uint8_t>(p.newGroupPriority)};
}

// The tracker on the program's decoder, ring and scanner: the site model it
// owns from the start of the loop to shutdown, and the parts each pass drives.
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
                        nullptr},
        loop_(platform_, p.decoder(), *this, clock_, switches_, p.settings().colors.normalColor) {}

  int run() override {
    if (program_.scanner() == nullptr) fatalError("Could not create scanner object");
    if (program_.settings().program.screenRows < kTrackerRows) fatalError("need 43 row mode");
    clock_.nowSeconds = static_cast<std::uint32_t>(platformClock().calendarSeconds());
    system_ = std::make_unique<TrunkSys>(kPlaceholderSite, program_.scanner(), "LTR", systemSettings_);
    loop_.begin();
    const TrackerExit e = loop_.run();
    switch (e) {
      case TrackerExit::quit: return exitCode_;
      case TrackerExit::inputEnded: return 0;
      case TrackerExit::signalled: return terminationExitCode(loop_.stopSignal());
    }
    return 1;
  }

  // endTracker: the model's destructor parks the receiver and saves the
  // site's files unless the user chose not to.
  void shutdownHook() override { system_.reset(); }

  TrunkSys* currentSystem() override { return system_.get(); }
  void followCalls(TrunkSys&) override {}
  void updateStatusLine() override {
    StatusReadings r;
    r.nowSeconds = clock_.nowSeconds;
    r.description = system_ != nullptr ? system_->describe() : nullptr;
    r.drainOverruns = program_.decoder().drainOverruns();
    SlicerCapture& capture = program_.capture();
    r.pinMask = capture.slicerPinMask.load();
    r.pinText = capture.slicerPinText.c_str();
    status_.update(program_.scannerText().scanTypeEnv, r, capture.ring);
  }
  void readKeyAndDispatch() override {
    const int key = readKey();
    if (key == 'q' || key == 'Q' || key == kKeyEsc) exitCode_ = 0;
    if ((key == 'x' || key == 'X') && system_ != nullptr) {
      system_->discardChanges();
      exitCode_ = 0;
    }
  }
  int exitRequested() const override { return exitCode_; }

 private:
  Program& program_;
  LiveTrackerPlatform platform_;
  TrackerClock clock_;
  TrackerSwitches switches_;
  FreqPlan plan_;
  TrunkSysSettings systemSettings_;
  TrackerLoop loop_;
  StatusLine status_{program_.settings().colors};
  std::unique_ptr<TrunkSys> system_;
  int exitCode_ = -1;
};

std::unique_ptr<RunningLoop> makeTrackerLoop(Program& p) { return std::make_unique<TrackerRunning>(p); }

}  // namespace

const ProgramProfile& talveskProfile() {
  static const ProgramProfile profile{{"talvesk", true}, kTrackerProfile, &makeTrackerLoop};
  return profile;
}

}  // namespace ltr
