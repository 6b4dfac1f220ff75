// One burst through the tracker's handlers on a busy Regular site (20
// channels, every one carrying a call): site identification, the update of
// call following over the whole table, and the call set-up. Continuing a
// call is the common case; a new call that takes the receiver is the path
// from a call's first burst to its tune command (goal under 200 us).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/virtual_tracker.h"
#include "config/run_options.h"
#include "console/console.h"
#include "console/memory_console.h"
#include "decode/decoder.h"
#include "scanner/scanner.h"
#include "tools/encode/frame_encoder.h"
#include "tracker/freq_plan.h"
#include "tracker/site_tracker.h"
#include "tracker/tracker_switches.h"

namespace ltr {
namespace {

using bench::TextScanner;

struct BusySite {
  BusySite() {
    installConsole(std::make_unique<MemoryConsole>());
    char dir[] = "/tmp/ltr_bench_XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) std::abort();
    dir_ = dir;
    std::FILE* f = std::fopen("0001Sys.txt", "w");
    std::fprintf(f, "Busy\nPLAN=8\n");
    for (int lcn = 1; lcn <= 20; ++lcn) std::fprintf(f, "   %.4f,%x\n", 851.0 + 0.025 * lcn, lcn);
    std::fclose(f);
    tracker.start();
    for (int i = 0; i < 5; ++i) burst(1, 1, 10);
    for (unsigned lcn = 1; lcn <= 20; ++lcn) burst(lcn, lcn, 20 + lcn);
  }
  ~BusySite() {
    tracker.currentSystem()->discardChanges();
    tracker.endTracker();
    std::filesystem::remove_all(dir_);
  }

  void burst(unsigned channel, unsigned home, unsigned group) {
    const EncodedFrame f = encodeRegular({1, channel, home, group, 0});
    tracker.handleTrackerFrame(decoder.checkFrame(f.frameWord(), kRegularLength));
  }

  std::string dir_;
  RunOptions options;
  TrackerSwitches switches;
  FreqPlan plan;
  TrackerClock clock{1600000000u, 1000};
  TextScanner scanner;
  TrunkSysSettings settings{options,        switches,          plan,  clock,
                            ScreenColors{}, NewIdPriorities{}, false, nullptr};
  Decoder decoder{kTrackerProfile};
  SiteTracker tracker{settings, &scanner, decoder};
};

void BM_continueCallOnBusySite(benchmark::State& state) {
  BusySite site;
  unsigned lcn = 0;
  for (auto _ : state) {
    lcn = lcn % 20 + 1;
    site.burst(lcn, lcn, 20 + lcn);
  }
  benchmark::DoNotOptimize(site.scanner.current);
}
BENCHMARK(BM_continueCallOnBusySite);

// Two groups take turns on channel 7; the better one takes the receiver
// from the worse one's call each time it starts.
void BM_newCallTakesTheReceiver(benchmark::State& state) {
  BusySite site;
  designation* worse = site.tracker.currentSystem()->findGroup(0x0701);
  designation* better = site.tracker.currentSystem()->findGroup(0x0702);
  worse->priority = 40;
  better->priority = 10;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    site.burst(7, 7, flip ? 2 : 1);
    if (flip && site.scanner.current == nullptr) state.SkipWithError("not followed");
    site.clock.nowTicks += 1;
  }
}
BENCHMARK(BM_newCallTakesTheReceiver);

}  // namespace
}  // namespace ltr

BENCHMARK_MAIN();
