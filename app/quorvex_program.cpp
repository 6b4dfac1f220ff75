#include "app/quorvex_program.h"

#include <unistd.h>

#include "app/program.h"
#include "app/signals.h"
#include "capture/input_end.h"
#include "capture/interrupt_capture.h"
#include "capture/platform_clock.h"
#include "capture/platform_wait.h"
#include "capture/site_input.h"
#include "decode/decoder.h"
#include "decode/decoder_lanes.h"
#include "events/burst_event.h"
#include "events/event_hub.h"
#include "monitor/monitor_loop.h"
#include "web/web_view.h"

namespace ltr {

namespace {

class LivePlatform final : public MonitorPlatform {
 public:
  explicit LivePlatform(EdgeRing& ring) : ring_(ring) {}
  EdgeRing& ring() override { return ring_; }
  std::uint32_t milliseconds() override { return static_cast<std::uint32_t>(platformClock().milliseconds()); }
  std::uint64_t heardUntil() override { return ltr::heardUntil(); }
  void setWakeAt(std::uint64_t counts) override { setWaitDeadline(counts); }
  std::int64_t calendarSeconds() override { return platformClock().calendarSeconds(); }
  bool inputEnded() override { return inputFinished(); }
  int stopSignal() override { return pendingTerminationSignal(); }
  void setReader(const std::uint32_t* readIndex) override { setWaitReader(readIndex); }
  std::string endedInput() override { return endedAnyInput(); }

 private:
  EdgeRing& ring_;
};

DisplayColors displayColors(const ScreenColors& c) { return {c.quietColor, c.normalColor, c.activeColor}; }

int exitCodeOf(MonitorExit e, int signal) {
  switch (e) {
    case MonitorExit::quit: return 0;
    case MonitorExit::noData: return 1;
    case MonitorExit::logFailed: return 2;
    case MonitorExit::signalled: return terminationExitCode(signal);
  }
  return 1;
}

// The console draws on the terminal standard output goes to.
bool stdoutIsScreen(const Settings& s) { return s.console.terminalWanted && ::isatty(STDOUT_FILENO) == 1; }

// The monitor loop on the program's decoder and ring; every frame goes to
// the display, and to the event sinks beside it.
class MonitorRunning final : public RunningLoop {
 public:
  explicit MonitorRunning(Program& p)
      : site_(p.siteInput()),
        platform_(p.capture().ring),
        loop_(platform_, p.lanes(), displayColors(p.settings().colors), p.settings().program.screenRows),
        events_(EventHub::fromSettings(p.settings().events, stdoutIsScreen(p.settings()))),
        // The monitor keeps no call log and records nothing: its page is the bursts.
        web_(WebView::start(p.settings().web, "quorvex", WebSources{})) {
    if (web_ != nullptr) events_->add(web_->sink());
    for (std::size_t i = 0; i < p.lanes().size(); ++i)
      p.lanes().decoder(i).setBurstHandler([this](const CheckedBurst& burst) {
        loop_.display().handleDisplayFrame(burst);
        if (events_->empty()) return;
        nlohmann::ordered_json body = burstEventBody(burst);
        if (double ppm = 0; site_ != nullptr && site_->frequencyError(ppm)) addFrequencyError(body, ppm);
        events_->publish("burst", "bursts", false, body, platformClock().calendarMilliseconds());
      });
  }

  int run() override {
    const MonitorExit e = loop_.run();
    return exitCodeOf(e, loop_.stopSignal());
  }
  void shutdownHook() override {
    loop_.monitorShutdownHook();
    events_->close();
    if (web_ != nullptr) web_->stop();
  }
  void farewell() override { loop_.printFarewell(stdout); }

 private:
  const SiteInput* site_;
  LivePlatform platform_;
  MonitorLoop loop_;
  std::unique_ptr<EventHub> events_;
  std::unique_ptr<WebView> web_;
};

std::unique_ptr<RunningLoop> makeMonitorLoop(Program& p) { return std::make_unique<MonitorRunning>(p); }

}  // namespace

const ProgramProfile& quorvexProfile() {
  static const ProgramProfile profile{{"quorvex", false, kMonitorLogName}, kBurstMonitorProfile, &makeMonitorLoop};
  return profile;
}

}  // namespace ltr
