// Designation lookups as the burst handlers make them, over lists that hold
// every one of the 65,536 IDs, and loading and saving a list of 10,000.
// A lookup is done for every ID of every burst (goal well under 100 ns);
// a load or a save happens when a site is opened or saved (goal 50 ms,
// the flush to disk included).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "designations/bank_layout.h"
#include "designations/desig_list.h"

namespace ltr {
namespace {

constexpr const char* kNoFile = "/nonexistent/benchIds.txt";

// A fixed odd step walks every ID once in an order no cache predicts.
std::uint16_t scatter(std::uint32_t i) { return static_cast<std::uint16_t>(i * 40503u); }

void BM_findGroup(benchmark::State& state) {
  GroupDesigList groups(kNoFile);
  for (std::uint32_t id = 0; id <= 0xFFFF; ++id)
    groups.lookup(static_cast<std::uint16_t>(id), 0, 0);
  const char letters[9] = "ABC25N?a";
  std::uint32_t i = 0;
  for (auto _ : state) {
    const std::uint16_t id = scatter(i++);
    benchmark::DoNotOptimize(groups.lookup(groupKey(id, letters), 0, 0));
  }
}
BENCHMARK(BM_findGroup);

void BM_findRadio(benchmark::State& state) {
  DesigList radios(kNoFile);
  for (std::uint32_t id = 0; id <= 0xFFFF; ++id)
    radios.lookup(static_cast<std::uint16_t>(id), 0, 0);
  std::uint32_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(radios.lookup(scatter(i++), 0, 0));
}
BENCHMARK(BM_findRadio);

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
