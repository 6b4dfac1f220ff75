#include "app/talvesk_program.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/call_recording.h"
#include "app/program.h"
#include "app/signals.h"
#include "app/tracker_event_report.h"
#include "app/tracker_run_summary.h"
#include "app/voice_fanout.h"
#include "calllog/call_log_writer.h"
#include "capture/input_end.h"
#include "capture/interrupt_capture.h"
#include "capture/platform_clock.h"
#include "capture/platform_notice.h"
#include "capture/platform_wait.h"
#include "capture/site_input.h"
#include "config/run_options.h"
#include "config/scanner_settings.h"
#include "console/console.h"
#include "console/fatal.h"
#include "console/plain_text.h"
#include "console/write_failure.h"
#include "decode/decoder.h"
#include "decode/decoder_lanes.h"
#include "events/event_hub.h"
#include "scanner/model_table.h"
#include "scanner/scanner.h"
#include "tracker/call_watch.h"
#include "tracker/freq_plan.h"
#include "tracker/menus.h"
#include "tracker/site_tracker.h"
#include "tracker/status_line.h"
#include "tracker/tracker_loop.h"
#include "tracker/tracker_switches.h"
#include "tracker/trunk_sys.h"
#include "tracker/trunk_sys_menu_site.h"
#include "web/web_view.h"

namespace ltr {

namespace {

constexpr int kTrackerRows = 43;
// The site files of a folder have one writer: its holder.
constexpr const char* kTrackerLock = "talvesk.lock";

class LiveTrackerPlatform final : public TrackerPlatform {
 public:
  explicit LiveTrackerPlatform(EdgeRing& ring) : ring_(ring) {}
  EdgeRing& ring() override { return ring_; }
  std::uint64_t milliseconds() override { return platformClock().milliseconds(); }
  std::uint64_t heardUntil() override { return ltr::heardUntil(); }
  void setWakeAt(std::uint64_t counts) override { setWaitDeadline(counts); }
  std::int64_t calendarSeconds() override { return platformClock().calendarSeconds(); }
  bool inputEnded() override { return inputFinished(); }
  int stopSignal() override { return pendingTerminationSignal(); }
  void setReader(const std::uint32_t* readIndex) override { setWaitReader(readIndex); }
  std::string endedInput() override { return endedAnyInput(); }
  unsigned writeFailureCount() override { return ltr::writeFailureCount(); }
  std::string newestWriteFailure() override {
    const std::vector<std::string> all = writeFailures();
    return all.empty() ? std::string() : all.back();
  }
  unsigned noticeCount() override { return platformNoticeCount(); }
  std::string newestNotice() override { return newestPlatformNotice(); }

 private:
  EdgeRing& ring_;
};

// The console draws on the terminal standard output goes to.
bool stdoutIsScreen(const Settings& s) { return s.console.terminalWanted && ::isatty(STDOUT_FILENO) == 1; }

// The model as TRACKSCAN names it ("RIGCTL", "AR8000" when the one asked for
// is none), "NONE" without a receiver.
std::string receiverModel(const ScannerSettingsText& text) {
  std::string name = text.scanTypeEnv;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return findScannerModel(name) != nullptr ? name : "NONE";
}

std::string currentFolder() {
  std::error_code e;
  const std::filesystem::path p = std::filesystem::current_path(e);
  return e ? std::string(".") : p.string();
}

// Row 43 at start when nothing the tracker does can move a receiver.
std::string noReceiverNote(const Scanner& scanner, const ScannerSettingsText& text) {
  // The SDR plays the calls it follows.
  if (scanner.voice() != nullptr) return {};
  if (std::strcmp(text.scanTypeEnv, "None") == 0) return "No receiver (TRACKSCAN=NONE): calls are shown, none is followed";
  if (scanner.attached()) return {};
  const std::string port = escapeControls(text.scanPortEnv);
  if (port.empty() || port == "NONE") return "No receiver port (TRACKSCANPORT=NONE): no receiver moves";
  return "No receiver on " + port + ": nothing attached there, so no receiver moves";
}

// A port reading standard input leaves none for the recordings' sound.
bool stdinTaken(const CaptureSettings& c) {
  for (const std::string& v : c.portInputs)
    if (v.size() >= 2 && v.compare(v.size() - 2, 2, ":-") == 0) return true;
  return false;
}

std::unique_ptr<CallRecording> recordingOf(const Settings& s) {
  if (!s.recording.wanted()) return nullptr;
  return std::make_unique<CallRecording>(s.recording, [] { return platformClock().counts(); }, stdinTaken(s.capture),
                                         platformClock().pace() == Pace::fast);
}

std::vector<std::pair<int, std::string>> siteChannelsOf(const TrunkSys& site) {
  std::vector<std::pair<int, std::string>> out;
  for (int i = 0; i < site.channelCount; ++i) {
    const std::string f = channelFrequency(site.channels[i]);
    // A channel without a frequency shows its number instead ("0x002").
    out.emplace_back(site.channels[i].lcn, f.find('.') != std::string::npos ? f : std::string());
  }
  return out;
}

NewIdPriorities newIdsOf(const ProgramSettings& p) {
  return {static_cast<std::uint8_t>(p.newRadioPriority), static_cast<std::uint8_t>(p.newGroupPriority)};
}

// The tracker on the program's decoder, ring and scanner: the site it hears
// from the start of the loop to shutdown, its menus and its status line.
class TrackerRunning final : public RunningLoop, public TrackerParts {
 public:
  explicit TrackerRunning(Program& p)
      : program_(p),
        events_(EventHub::fromSettings(p.settings().events, stdoutIsScreen(p.settings()))),
        callLog_(p.settings().calls.path.empty() ? nullptr : std::make_unique<CallLogWriter>(p.settings().calls.path)),
        report_(*events_, receiverModel(p.scannerText()), [] { return platformClock().calendarMilliseconds(); }),
        recording_(recordingOf(p.settings())),
        summary_(currentFolder(), clock_),
        platform_(p.capture().ring),
        systemSettings_{runOptions(),
                        switches_,
                        plan_,
                        clock_,
                        p.settings().colors,
                        newIdsOf(p.settings().program),
                        p.settings().program.type2Lurk,
                        [this] { menus_.showMainMenu(false); },
                        p.settings().program.filterLog},
        site_(systemSettings_, p.scanner(), p.decoder()),
        menuSite_([this] { return site_.currentSystem(); }),
        menus_(menuContext()),
        loop_(platform_, p.lanes(), *this, clock_, switches_, p.settings().colors) {
    // Every channel of an SDR site input to the one site model.
    for (std::size_t i = 1; i < p.lanes().size(); ++i) site_.addDecoder(p.lanes().decoder(i));
    if (SiteInput* sdr = p.siteInput()) report_.setFrequencyError([sdr](double& ppm) { return sdr->frequencyError(ppm); });
    web_ = WebView::start(p.settings().web, "talvesk", webSources(p.settings()));
    if (web_ != nullptr) events_->add(web_->sink());
    switches_.startFastFollow(p.settings().program.fastFollow);
    site_.onModelGoing([this](TrunkSys&) { menus_.siteReplaced(); });
    site_.onModelBuilt([this](TrunkSys&) { menus_.siteBuilt(); });
    systemSettings_.observer = &summary_;
    site_.onModelGoing([this](TrunkSys& old) { summary_.modelGoing(old); });
    site_.onModelBuilt([this](TrunkSys& now) { summary_.modelBuilt(now); });
    // Said again over what the first site's files said on the same row.
    site_.onModelBuilt([this](TrunkSys&) {
      if (!noReceiverNote_.empty()) writeMessageLine(noReceiverNote_);
      noReceiverNote_.clear();
    });
    // Beside the screen: the events of what the tracker does, when a sink
    // wants them, the call log and the recordings, which take their calls
    // from the same report.
    report_.setCallLog(callLog_.get());
    report_.setRecording(recording_.get());
    // With an SDR site input every channel's voice is there to record.
    if (VoiceFanOut* sdr = p.siteVoices(); sdr != nullptr && recording_) recording_->useSiteInput(*sdr);
    if (reporting()) {
      summary_.setNext(&report_);
      site_.onModelBuilt([this](TrunkSys& now) { report_.modelBuilt(now); });
    }
    // After the site's event: the channels its files name.
    if (web_ != nullptr) site_.onModelBuilt([this](TrunkSys& now) { web_->siteChannels(siteChannelsOf(now)); });
  }

  // runTracker: the checks, the menu line, the placeholder model, then the
  // passes until a way out.
  int run() override {
    if (program_.scanner() == nullptr) fatalError("Could not create scanner object");
    if (program_.settings().program.screenRows < kTrackerRows) fatalError("need 43 row mode");
    menus_.showMainMenu(true);
    clock_.nowSeconds = static_cast<std::uint32_t>(platformClock().calendarSeconds());
    site_.start();
    noReceiverNote_ = noReceiverNote(*program_.scanner(), program_.scannerText());
    if (recording_) recording_->start();
    if (!noReceiverNote_.empty()) writeMessageLine(noReceiverNote_);
    loop_.begin();
    summary_.started(platformClock().milliseconds());
    const TrackerExit how = loop_.run();
    summary_.ended(platformClock().milliseconds());
    switch (how) {
      case TrackerExit::quit: return exitCode_;
      case TrackerExit::inputEnded: return 0;
      case TrackerExit::signalled: return terminationExitCode(loop_.stopSignal());
    }
    return 1;
  }

  // Once the terminal is back; beside an event stream on standard output,
  // on standard error.
  void farewell() override {
    summary_.print(program_.settings().events.streamPath == "-" ? stderr : stdout, writeFailures());
  }

  // endTracker: the model's destructor parks the receiver and saves the
  // site's files unless the user chose not to.
  void shutdownHook() override {
    // Its calls end before the model parks the receiver.
    if (TrunkSys* system = site_.currentSystem(); system != nullptr) {
      summary_.modelGoing(*system);
    }
    site_.endTracker();
    if (recording_) recording_->finish();
    events_->close();
    if (callLog_) callLog_->close();
    if (web_ != nullptr) web_->stop();
  }

  TrunkSys* currentSystem() override { return site_.currentSystem(); }
  void followCalls(TrunkSys& system) override {
    system.update();
    if (program_.siteDiscovered()) writeFoundPlan();
  }
  void updateStatusLine() override {
    StatusReadings r;
    r.nowSeconds = clock_.nowSeconds;
    r.goodBursts = site_.goodBursts;
    r.badBursts = site_.badBursts;
    TrunkSys* system = site_.currentSystem();
    r.description = system != nullptr ? system->describe() : nullptr;
    r.drainOverruns = program_.lanes().drainOverruns();
    SlicerCapture& capture = program_.capture();
    r.pinMask = capture.slicerPinMask.load();
    r.pinText = capture.slicerPinText.c_str();
    if (const SiteInput* sdr = program_.siteInput()) {
      r.sdr = true;
      r.errorKnown = sdr->frequencyError(r.ppm);
      // No pin: without bursts the channels give no data.
      r.pinText = "no data";
    }
    status_.update(program_.scannerText().scanTypeEnv, r, capture.ring);
  }
  void readKeyAndDispatch() override { menus_.readKeyAndDispatch(); }
  int exitRequested() const override { return exitCode_; }

 private:
  MenuContext menuContext() {
    MenuContext c;
    c.site = [this] { return menuSite_.whenPresent(); };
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

  void writeMessageLine(const std::string& text) const {
    char line[80];
    std::snprintf(line, sizeof line, "%-79.79s", text.c_str());
    setTextColor(program_.settings().colors.warnColor);
    setTextPosition(43, 1);
    outText(line);
  }

  // A search of the band found the carriers: once the site is confirmed and
  // each carrier's channel number is on the model with its frequency, the
  // plan is saved and said, once.
  void writeFoundPlan() {
    TrunkSys* system = site_.currentSystem();
    const SiteInput* sdr = program_.siteInput();
    if (planWritten_ || system == nullptr || site_.onPlaceholder() || sdr == nullptr) return;
    const auto& found = site_.carriers().decided();
    if (found.size() < sdr->channelCount()) return;
    for (const auto& [hz, lcn] : found) {
      const frequencyAssignment* c = system->channelTable().findLcn(static_cast<std::uint16_t>(lcn));
      if (c == nullptr || !c->hasFrequency()) return;
    }
    planWritten_ = true;
    const std::string file = siteText(system->systemId) + "Sys.txt";
    const bool saved = system->saveAll();
    writeMessageLine("Channel plan found on the air: " + std::to_string(found.size()) + " channels, " +
                     (saved ? "written to " + file : file + " not saved"));
  }

  void showPorts() {
    const CaptureSettings& capture = program_.settings().capture;
    showPortSettings({&program_.scannerText(), capture.slicerPortEnv.c_str(), capture.slicerModeEnv.c_str(),
                      program_.capture().slicerPort, program_.scannerPort()});
  }

  bool reporting() const { return !events_->empty() || callLog_ != nullptr || recording_ != nullptr; }

  Program& program_;
  std::unique_ptr<EventHub> events_;
  std::unique_ptr<CallLogWriter> callLog_;
  std::unique_ptr<WebView> web_;
  TrackerClock clock_;
  TrackerEventReport report_;
  std::unique_ptr<CallRecording> recording_;
  TrackerRunSummary summary_;
  LiveTrackerPlatform platform_;
  TrackerSwitches switches_;
  FreqPlan plan_;
  TrunkSysSettings systemSettings_;
  SiteTracker site_;
  TrunkSysMenuSite menuSite_;
  TrackerMenus menus_;
  TrackerLoop loop_;
  StatusLine status_{program_.settings().colors};
  int exitCode_ = -1;
  std::string noReceiverNote_;
  bool planWritten_ = false;
};

std::unique_ptr<RunningLoop> makeTrackerLoop(Program& p) { return std::make_unique<TrackerRunning>(p); }

}  // namespace

const ProgramProfile& talveskProfile() {
  static const ProgramProfile profile{{"talvesk", true, nullptr, kTrackerLock, true, true}, kTrackerProfile, &makeTrackerLoop};
  return profile;
}

}  // namespace ltr
