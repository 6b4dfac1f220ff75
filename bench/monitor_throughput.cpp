// The burst monitor's main loop end to end at fast pace: an edge log behind
// COM1, delivered through the emulated UART's interrupt into the slicer's
// handler and ring, decoded, shown on the in-memory screen and written to
// the log, until the input ends. items_per_second is edges a second.
//
// Every allocation of the process is counted while the loop runs (malloc
// and operator new alike). allocs/run staying flat while the input grows
// is what shows that nothing allocates per edge.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "capture/edge_replay_input.h"
#include "capture/edge_ring.h"
#include "capture/interrupt_capture.h"
#include "capture/io_space.h"
#include "capture/platform_clock.h"
#include "capture/platform_wait.h"
#include "console/colors.h"
#include "console/console.h"
#include "console/memory_console.h"
#include "decode/decoder.h"
#include "monitor/monitor_loop.h"

namespace {
std::atomic<long> gAllocations{0};
}

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
}

namespace ltr {
namespace {

namespace fs = std::filesystem;

// The program's own view of the platform, as its live profile builds it.
class FastPlatform final : public MonitorPlatform {
 public:
  EdgeRing& ring() override { return edgeRing(); }
  std::uint32_t milliseconds() override { return static_cast<std::uint32_t>(platformClock().milliseconds()); }
  std::int64_t calendarSeconds() override { return platformClock().calendarSeconds(); }
  bool inputEnded() override { return inputFinished(); }
};

fs::path sampleDir() {
  if (const char* d = std::getenv("LTR_SAMPLE_EDGES")) return d;
  return fs::path(__FILE__).parent_path().parent_path() / "samples" / "edges";
}

struct LongInput {
  std::string path;
  std::int64_t edges = 0;
};

// The sample's edges `repeats` times over, one file per sample and length.
LongInput longInput(const std::string& sample, int repeats) {
  std::ifstream in(sampleDir() / sample);
  std::string line, body;
  std::int64_t edges = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    body += line;
    body += '\n';
    ++edges;
  }
  LongInput out;
  out.path = (fs::temp_directory_path() /
              ("bench_monitor_" + std::to_string(::getpid()) + "_" + std::to_string(repeats) + "_" + sample))
                 .string();
  std::ofstream f(out.path, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < repeats; ++i) f << body;
  out.edges = edges * repeats;
  return out;
}

// Start-up as quorvex does it, minus the scanner (which quorvex gives no
// port): headless screen, fast pace, the slicer on COM1 behind an edge log.
CaptureSettings gSettings;

void setUpOnce(const std::string& firstInput) {
  static bool done = false;
  gSettings.portInputs = {"edges:" + firstInput, "none", "none", "none"};
  if (done) return;
  done = true;
  gSettings.pace = Pace::fast;
  gSettings.startSeconds = 1100000000;
  ConsoleSettings console;
  console.terminalWanted = false;
  configureConsole(console);
  installConsole(std::make_unique<MemoryConsole>());
  configurePlatformClock(gSettings);
  ioSpace().configure(gSettings);
  setUpSlicer(nullptr, gSettings);
}

// The loop prints its start messages on standard output.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, 1);
      ::close(null);
    }
  }
  ~QuietStdout() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      ::dup2(saved_, 1);
      ::close(saved_);
    }
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_ = -1;
};

DisplayColors displayColors() {
  const ScreenColors& c = screenColors();
  return {c.quietColor, c.normalColor, c.activeColor};
}

void BM_MonitorThroughput(benchmark::State& state, const char* sample) {
  const LongInput input = longInput(sample, static_cast<int>(state.range(0)));
  if (input.edges == 0) {
    state.SkipWithError("sample edge log not found (set LTR_SAMPLE_EDGES)");
    return;
  }
  setUpOnce(input.path);
  const std::string logPath = input.path + ".log";
  const int rows = setVideoRows(kScreenRows);
  std::int64_t frames = 0;
  long allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    configurePlatformClock(gSettings);  // virtual time and calendar from 0 again
    ioSpace().attach(1, makeEdgeReplayInput("COM1", input.path, gSettings.slicerPinMask));
    edgeRing().resetWriteIndex();
    FastPlatform platform;
    auto decoder = std::make_unique<Decoder>(kBurstMonitorProfile);
    auto loop = std::make_unique<MonitorLoop>(platform, *decoder, displayColors(), rows);
    decoder->setSlicerInvert(slicerCapture().slicerInvert != 0);
    MonitorLoop* lp = loop.get();
    decoder->setBurstHandler([lp, &frames](const CheckedBurst& b) {
      ++frames;
      lp->display().handleDisplayFrame(b);
    });
    MonitorExit exit = MonitorExit::noData;
    {
      QuietStdout quiet;
      const long before = gAllocations.load(std::memory_order_relaxed);
      state.ResumeTiming();
      exit = loop->run(logPath.c_str());
      state.PauseTiming();
      allocations += gAllocations.load(std::memory_order_relaxed) - before;
      loop->monitorShutdownHook();
    }
    state.ResumeTiming();
    if (exit != MonitorExit::quit) {
      state.SkipWithError("the monitor loop did not reach the end of its input");
      break;
    }
  }
  const auto runs = static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * input.edges);
  state.counters["edges/run"] = static_cast<double>(input.edges);
  state.counters["frames/run"] = runs > 0 ? static_cast<double>(frames) / runs : 0.0;
  state.counters["allocs/run"] = runs > 0 ? static_cast<double>(allocations) / runs : 0.0;
  state.counters["allocs/edge"] =
      runs > 0 ? static_cast<double>(allocations) / runs / static_cast<double>(input.edges) : 0.0;
  std::remove(logPath.c_str());
  std::remove(input.path.c_str());
}

BENCHMARK_CAPTURE(BM_MonitorThroughput, regular, "regular.edges")->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MonitorThroughput, multinet, "multinet.edges")->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MonitorThroughput, passport, "passport.edges")->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ltr

BENCHMARK_MAIN();
