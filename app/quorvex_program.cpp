#include "app/quorvex_program.h"

#include <cstdlib>

#include "capture/interrupt_capture.h"
#include "capture/platform_clock.h"
#include "capture/platform_wait.h"
#include "app/signals.h"
#include "config/settings.h"
#include "console/colors.h"
#include "decode/decoder.h"
#include "monitor/monitor_loop.h"

namespace ltr {

namespace {

class LivePlatform final : public MonitorPlatform {
 public:
  EdgeRing& ring() override { return edgeRing(); }
  std::uint32_t milliseconds() override { return static_cast<std::uint32_t>(platformClock().milliseconds()); }
  std::int64_t calendarSeconds() override { return platformClock().calendarSeconds(); }
  bool inputEnded() override { return inputFinished(); }
  int stopSignal() override { return pendingTerminationSignal(); }
  void setReader(const std::uint32_t* readIndex) override { setWaitReader(readIndex); }
};

DisplayColors displayColors() {
  const ScreenColors& c = screenColors();
  return {c.quietColor, c.normalColor, c.activeColor};
}

// The burst monitor's one set of decoder, platform view and loop.
struct Monitor {
  Monitor()
      : decoder(kBurstMonitorProfile),
        loop(platform, decoder, displayColors(), programSettings().screenRows) {
    decoder.setSlicerInvert(slicerCapture().slicerInvert != 0);
    decoder.setFrameHandler(
        [this](std::uint64_t word, int) { return loop.display().handleDisplayFrame(word); });
  }
  LivePlatform platform;
  Decoder decoder;
  MonitorLoop loop;
};

Monitor* gMonitor = nullptr;

int exitCodeOf(MonitorExit e, int signal) {
  switch (e) {
    case MonitorExit::quit: return 0;
    case MonitorExit::noData: return 1;
    case MonitorExit::logFailed: return 2;
    case MonitorExit::signalled: return terminationExitCode(signal);
  }
  return 1;
}

}  // namespace

const ProgramProfile& quorvexProfile() {
  static const ProgramProfile profile{"quorvex", false, &runMonitorLoop, &monitorShutdownHook};
  return profile;
}

void runMonitorLoop() {
  // Lives to the end: the exit handlers that close its log run after
  // function-local statics are gone.
  gMonitor = new Monitor();
  const MonitorExit e = gMonitor->loop.run();
  std::exit(exitCodeOf(e, gMonitor->loop.stopSignal()));
}

void monitorShutdownHook() {
  if (gMonitor != nullptr) gMonitor->loop.monitorShutdownHook();
}

}  // namespace ltr
