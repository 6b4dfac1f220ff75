// Designation lookups and call set-up as the burst handlers make them, over
// a site whose lists hold every one of the 65,536 group and radio IDs, and
// loading and saving a list of 10,000. A lookup and a setmaxtype are done for
// every burst (goal under 100 ns each);
// a load or a save happens when a site is opened or saved (goal 50 ms,
// the flush to disk included).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <filesystem>
#include <memory>

#include "config/run_options.h"
#include "console/console.h"
#include "console/memory_console.h"
#include "designations/desig_list.h"
#include "tracker/freq_plan.h"
#include "tracker/tracker_switches.h"
#include "tracker/trunk_sys.h"

namespace ltr {
namespace {

constexpr const char* kNoFile = "/nonexistent/benchIds.txt";

// A fixed odd step walks every ID once in an order no cache predicts.
std::uint16_t scatter(std::uint32_t i) { return static_cast<std::uint16_t>(i * 40503u); }

// A site model with every group and radio ID known, built in a folder of
// its own so that no site file is read or written.
struct Site {
  Site() {
    installConsole(std::make_unique<MemoryConsole>());
    folder =
        std::filesystem::temp_directory_path() / ("ltr_bench_site_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    // Four channels; banks of every kind the lookup treats differently.
    std::FILE* f = std::fopen("1234Sys.txt", "w");
    std::fputs("Bench\nMAP=ABC25Nab\nPLAN=8\n869.0125,1\n869.0375,2\n869.0625,3\n869.0875,4\n", f);
    std::fclose(f);
    sys = std::make_unique<TrunkSys>(0x1234, nullptr, "LTR", settings);
    for (std::uint32_t id = 0; id <= 0xFFFF; ++id) {
      sys->groups->lookup(static_cast<std::uint16_t>(id), 0, 0);
      sys->radios->lookup(static_cast<std::uint16_t>(id), 0, 0);
    }
  }
  ~Site() {
    sys->discardChanges();
    sys.reset();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(folder);
  }
  RunOptions options;
  TrackerSwitches switches;
  FreqPlan plan;
  TrackerClock clock;
  TrunkSysSettings settings{options,        switches,          plan,  clock,
                            ScreenColors{}, NewIdPriorities{}, false, nullptr};
  std::filesystem::path folder;
  std::unique_ptr<TrunkSys> sys;
};

void BM_findGroup(benchmark::State& state) {
  Site site;
  std::uint32_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(site.sys->findGroup(scatter(i++)));
}
BENCHMARK(BM_findGroup);

void BM_findRadio(benchmark::State& state) {
  Site site;
  std::uint32_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(site.sys->findRadio(scatter(i++)));
}
BENCHMARK(BM_findRadio);

// Every burst of a call: the same group and radio again on their channel
// (nothing changes), or, one burst in eight, a new call on the next channel.
void BM_setmaxtype(benchmark::State& state) {
  Site site;
  std::uint32_t i = 0;
  for (auto _ : state) {
    const std::uint32_t call = i++ / 8;
    frequencyAssignment& ch = site.sys->channels[call % 4];
    designation* group = site.sys->findGroup(scatter(call));
    designation* radio = site.sys->findRadio(scatter(call + 7));
    ch.setmaxtype('G', group, radio, nullptr, site.sys->channelTable());
  }
}
BENCHMARK(BM_setmaxtype);

std::string benchFile() { return "/tmp/ltr_bench_" + std::to_string(::getpid()) + "Ids.txt"; }

void fill(DesigList& list, int n) {
  for (int k = 0; k < n; ++k) {
    designation* d = list.lookup(scatter(static_cast<std::uint32_t>(k)), 0,
                                 1600000000u + static_cast<std::uint32_t>(k));
    d->setTitle(k % 3 == 0 ? "[#0101]Fire Dispatch" : "Unit on the north side");
    d->hits = static_cast<std::uint32_t>(k);
    d->priority = static_cast<std::uint8_t>(k % 100);
  }
}

void BM_saveDesignations(benchmark::State& state) {
  const std::string name = benchFile();
  DesigList list(kNoFile);
  fill(list, static_cast<int>(state.range(0)));
  for (auto _ : state)
    if (!list.write(name.c_str(), IdFormat::decimal).ok) state.SkipWithError("save failed");
  std::remove(name.c_str());
  std::remove(("/tmp/ltr_bench_" + std::to_string(::getpid()) + "Ids.bak").c_str());
}
BENCHMARK(BM_saveDesignations)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_loadDesignations(benchmark::State& state) {
  const std::string name = benchFile();
  {
    DesigList list(kNoFile);
    fill(list, static_cast<int>(state.range(0)));
    list.write(name.c_str(), IdFormat::hexadecimal);
  }
  for (auto _ : state) {
    DesigList list(name.c_str());
    if (list.size() != static_cast<std::uint32_t>(state.range(0)))
      state.SkipWithError("short load");
  }
  std::remove(name.c_str());
}
BENCHMARK(BM_loadDesignations)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ltr

BENCHMARK_MAIN();
