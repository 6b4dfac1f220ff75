// Edges through the whole capture path: edge-log input, emulated UART
// interrupt, slicer handler, ring. Fast pace measures throughput; the live
// replay measures the CPU a real-pace run costs while the capture thread
// sleeps between edges (LTR_BENCH_LIVE_SECONDS, default 60).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture/interrupt_capture.h"
#include "capture/no_input.h"
#include "capture/platform_clock.h"
#include "capture/platform_wait.h"
#include "capture/port_input_factory.h"

namespace {

using namespace ltr;

// Alternating levels with data-like intervals (1 to 4 samples of 1335).
std::string writeLog(const char* name, std::size_t edges) {
  const std::string path = std::string("/tmp/bench_capture_") + name + ".txt";
  std::FILE* f = std::fopen(path.c_str(), "w");
  unsigned seed = 7;
  for (std::size_t i = 0; i < edges; ++i) {
    seed = seed * 1103515245u + 12345u;
    std::fprintf(f, "%u %d\n", 1335u * (1 + (seed >> 16) % 4), static_cast<int>(i % 2 == 0));
  }
  std::fclose(f);
  return path;
}

CaptureSettings gSettings;

void setUp(const std::string& log, Pace pace) {
  for (std::string& v : gSettings.portInputs) v = "none";
  gSettings.portInputs[1] = "edges:" + log;
  gSettings.slicerPortNumber = 2;
  gSettings.slicerPortEnv = "COM2";
  gSettings.pace = pace;
  configurePlatformClock(gSettings);
  ioSpace().configure(gSettings);
  ioSpace().attach(2, makePortInput(2, gSettings));
  setUpSlicer(nullptr, gSettings);
}

void tearDown() {
  SlicerCapture& s = slicerCapture();
  s.slicerPort->setIrqEnabled(0);
  s.slicerPort->restoreVector();
  delete s.slicerPort;
  s.slicerPort = nullptr;
  ioSpace().attach(2, std::make_unique<NoInput>("none"));
}

void BM_FastPaceCapturePath(benchmark::State& state) {
  const std::size_t edges = 2000000;
  const std::string log = writeLog("fast", edges);
  setUp(log, Pace::fast);
  EdgeRing& ring = edgeRing();
  std::uint64_t total = 0, sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ioSpace().attach(2, makePortInput(2, gSettings));
    state.ResumeTiming();
    std::uint32_t r = ring.edgesSoFar();
    while (pumpInputs(4096) > 0)
      while (!ring.empty(r)) sum += ring.take(r);
    total += edges;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  tearDown();
}
BENCHMARK(BM_FastPaceCapturePath)->Unit(benchmark::kMillisecond);

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A main loop as the programs run it: drain, then wait for an edge or a key.
void BM_LiveReplayCpu(benchmark::State& state) {
  const char* env = std::getenv("LTR_BENCH_LIVE_SECONDS");
  const double seconds = env ? std::atof(env) : 60.0;
  const auto edges = static_cast<std::size_t>(seconds * 360 + 100);
  const std::string log = writeLog("live", edges);
  std::uint64_t taken = 0;
  double cpu = 0;
  for (auto _ : state) {
    setUp(log, Pace::real);
    EdgeRing& ring = edgeRing();
    std::uint32_t r = ring.edgesSoFar();
    const double cpu0 = cpuSeconds();
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      while (!ring.empty(r)) {
        ring.take(r);
        ++taken;
      }
      waitForActivity(-1, kWaitUntilDue);
    }
    cpu = cpuSeconds() - cpu0;
    tearDown();
  }
  state.counters["edges"] = static_cast<double>(taken);
  state.counters["cpu_s"] = cpu;
  state.counters["cpu_pct"] = 100.0 * cpu / seconds;
}
BENCHMARK(BM_LiveReplayCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
