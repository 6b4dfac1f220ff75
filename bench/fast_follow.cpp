// How soon the receiver reaches a call, as a live run sees it: the slicer's
// edges reach the ring at their air time, the loop makes one pass a
// millisecond of that time, and the virtual time of each tune command is
// read off. Each cycle of the site's traffic is a call A, a call B of the
// same priority that starts during A's hang time and outlasts it, then
// quiet until the receiver is free again. Reported, in ms:
//   free_*   A's first frame has ended on air .. the tune command to A
//   ended_*  A's unkey has ended on air, plus the hang time (14 ticks,
//            2002 ms) .. the tune command to B
// for Regular LTR, Multi-Net and Passport, by default (fast 0) and fast following
// (fast 1). Goals while fast following: free under 200, ended under 300.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "bench/virtual_tracker.h"
#include "capture/edge_ring.h"
#include "config/run_options.h"
#include "console/console.h"
#include "console/memory_console.h"
#include "decode/decoder.h"
#include "scanner/scanner.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/edge_synth.h"
#include "tools/encode/frame_encoder.h"
#include "tracker/freq_plan.h"
#include "tracker/site_tracker.h"
#include "tracker/tracker_loop.h"
#include "tracker/tracker_switches.h"

namespace ltr {
namespace {

using bench::TextScanner;
using bench::VirtualPlatform;

constexpr double kCountsPerSecond = 1193182.0;
constexpr double kBitSeconds = 4005.0 / kCountsPerSecond;
constexpr double kHangMs = kHangTimeTicks * TrackerLoop::kTickMs;
constexpr int kCycles = 60;

class Parts final : public TrackerParts {
 public:
  explicit Parts(SiteTracker& site) : site_(site) {}
  TrunkSys* currentSystem() override { return site_.currentSystem(); }
  void followCalls(TrunkSys& system) override { system.update(); }
  void updateStatusLine() override {}
  void readKeyAndDispatch() override {}
  int exitRequested() const override { return -1; }

 private:
  SiteTracker& site_;
};

enum class Site { regular, multiNet, passport };

constexpr MultiNetScrambling kScrambling{0x35, 0x5A};

// One site's frames.
struct Frames {
  Site site;
  EncodedFrame call(unsigned lcn, unsigned group) const {
    if (site == Site::regular) return encodeRegular({1, lcn, lcn, group, 2});
    if (site == Site::multiNet) return encodeMultiNet({0, lcn, lcn, group, 2, 300, 0}, kScrambling);
    return encodePassport({1, lcn, 17, group, 0, 2});
  }
  std::vector<EncodedFrame> unkey(unsigned lcn, unsigned group) const {
    if (site == Site::regular) return {encodeRegular({1, lcn, lcn, 255, 2}), encodeRegular({1, lcn, lcn, 255, 2})};
    if (site == Site::multiNet) {
      const EncodedFrame f = encodeMultiNet({0, 1021, lcn, group, lcn, 300, 0}, kScrambling);
      return {f, f};
    }
    return {encodePassport({1, 2047, 17, group, 1, lcn})};
  }
  EncodedFrame siteMessage() const {
    if (site == Site::regular) return encodeRegular({1, 1, 1, 255, 1});
    if (site == Site::multiNet) return encodeMultiNet({0, 1, 1, 255, 1, 0x1FFF, 0}, kScrambling);
    return encodePassport({1, 1792, 17, 1 << 4, 1, 0});
  }
  double frameSeconds() const { return (site == Site::regular ? 40 : site == Site::multiNet ? 67 : 68) * kBitSeconds; }
};

// The site's traffic as edges at their air time, and the times to measure from.
struct Traffic {
  std::vector<Edge> edges;
  std::vector<double> aFirstFrameEnd, aUnkeyEnd;  // seconds, per cycle
  double end = 0;
};

// A transmission starting at `start` s: a little dotting, then the frames
// back to back; the carrier drops after the last. Returns the end time of
// each frame.
std::vector<double> transmit(Traffic& t, double start, const std::vector<EncodedFrame>& frames) {
  constexpr int kLeadBits = 16;
  BitStream bits;
  appendDotting(bits, kLeadBits);
  std::vector<double> ends;
  for (const EncodedFrame& f : frames) {
    appendFrame(bits, f);
    ends.push_back(start + static_cast<double>(bits.size()) * kBitSeconds);
  }
  EdgeTiming timing;
  timing.leadInCounts = 0;
  timing.jitterCounts = 150;
  const auto base = static_cast<std::uint64_t>(start * kCountsPerSecond);
  for (Edge e : edgesForBits(bits, timing)) {
    e.at += base;
    t.edges.push_back(e);
  }
  t.end = std::max(t.end, ends.back() + 0.05);
  return ends;
}

Traffic makeTraffic(Site site, std::uint64_t seed) {
  const Frames f{site};
  std::mt19937 rng(static_cast<std::uint32_t>(seed));
  std::uniform_real_distribution<double> u(0, 1);
  Traffic t;
  // The site learned and confirmed first.
  double at = transmit(t, 0.5, std::vector<EncodedFrame>(20, f.siteMessage())).back() + 2.0;
  for (int c = 0; c < kCycles; ++c) {
    const auto frames = [&](double seconds) { return static_cast<std::size_t>(seconds / f.frameSeconds()); };
    std::vector<EncodedFrame> a(frames(0.8 + 1.2 * u(rng)), f.call(1, 10));
    const std::size_t aFrames = a.size();
    for (const EncodedFrame& k : f.unkey(1, 10)) a.push_back(k);
    const std::vector<double> aEnds = transmit(t, at, a);
    t.aFirstFrameEnd.push_back(aEnds.front());
    t.aUnkeyEnd.push_back(aEnds[aFrames]);
    // B starts during A's hang time and outlasts it.
    const double bStart = aEnds.back() + 0.3 + 1.2 * u(rng);
    std::vector<EncodedFrame> b(frames(3.0), f.call(3, 20));
    for (const EncodedFrame& k : f.unkey(3, 20)) b.push_back(k);
    const std::vector<double> bEnds = transmit(t, bStart, b);
    // Quiet long enough for the default ageing to free the receiver too.
    at = bEnds.back() + 7.0 + u(rng);
  }
  return t;
}

void writeSiteFile(Site site) {
  const char* name = site == Site::regular ? "0001Sys.txt" : site == Site::multiNet ? "5a35Sys.txt" : "1011Sys.txt";
  std::FILE* f = std::fopen(name, "w");
  std::fprintf(f, "Bench\n");
  for (int lcn = 1; lcn <= 5; ++lcn) std::fprintf(f, "   %.4f,%x\n", 851.0 + 0.025 * lcn, lcn);
  std::fclose(f);
}

void run(benchmark::State& state, Site site) {
  installConsole(std::make_unique<MemoryConsole>());
  char dir[] = "/tmp/ltr_fastfollow_XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return state.SkipWithError("no scratch folder");
  writeSiteFile(site);
  std::vector<double> free, ended;
  double missed = 0;
  for (auto _ : state) {
    RunOptions options;
    TrackerSwitches switches;
    switches.startFastFollow(state.range(0) != 0);
    FreqPlan plan;
    TrackerClock clock;
    TextScanner scanner;
    TrunkSysSettings settings{options, switches, plan, clock, ScreenColors{}, NewIdPriorities{}, false, nullptr};
    Decoder decoder{kTrackerProfile};
    VirtualPlatform platform;
    SiteTracker tracker{settings, &scanner, decoder};
    Parts parts{tracker};
    TrackerLoop loop{platform, decoder, parts, clock, switches, ScreenColors{}};
    tracker.start();
    loop.begin();

    const Traffic traffic = makeTraffic(site, static_cast<std::uint64_t>(state.iterations()) + 1);
    std::size_t next = 0;
    int tunedLcn = 0;
    struct Tune {
      double ms;
      int lcn;
    };
    std::vector<Tune> tunes;
    const auto endMs = static_cast<std::uint64_t>(traffic.end * 1000.0) + 12000;
    for (std::uint64_t ms = 0; ms < endMs; ++ms) {
      const auto until = static_cast<std::uint64_t>(static_cast<double>(ms + 1) * kCountsPerSecond / 1000.0);
      for (; next < traffic.edges.size() && traffic.edges[next].at < until; ++next)
        platform.ring_->append(traffic.edges[next].level, ringEdgeTime(traffic.edges[next].at));
      platform.ms = ms;
      loop.pass();
      TrunkSys* sys = tracker.currentSystem();
      const frequencyAssignment* on = sys != nullptr ? sys->tunedChannel() : nullptr;
      const int lcn = on != nullptr ? on->lcn : 0;
      if (lcn == tunedLcn) continue;
      tunedLcn = lcn;
      tunes.push_back({static_cast<double>(ms) + 1.0, lcn});  // the pass ends within this millisecond
    }
    // Each cycle's commands lie between its A's first frame and the next A's.
    const std::size_t cycles = traffic.aFirstFrameEnd.size();
    for (std::size_t c = 0; c < cycles; ++c) {
      const double from = traffic.aFirstFrameEnd[c] * 1000.0;
      const double to = c + 1 < cycles ? traffic.aFirstFrameEnd[c + 1] * 1000.0 : 1e300;
      bool a = false, b = false;
      for (const Tune& t : tunes) {
        if (t.ms < from || t.ms >= to) continue;
        if (!a && t.lcn == 1) {
          free.push_back(t.ms - from);
          a = true;
        } else if (a && !b && t.lcn == 3) {
          ended.push_back(t.ms - (traffic.aUnkeyEnd[c] * 1000.0 + kHangMs));
          b = true;
        }
      }
      if (!b) ++missed;
    }
    if (TrunkSys* sys = tracker.currentSystem()) sys->discardChanges();
    tracker.endTracker();
  }
  const auto report = [&](const char* name, std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    state.counters[std::string(name) + "_n"] = static_cast<double>(v.size());
    state.counters[std::string(name) + "_mean"] = v.empty() ? 0 : sum / static_cast<double>(v.size());
    state.counters[std::string(name) + "_max"] = v.empty() ? 0 : v.back();
  };
  report("free", free);
  report("ended", ended);
  state.counters["ended_missed"] = missed;
  std::filesystem::remove_all(dir);
}

void BM_ReachRegular(benchmark::State& state) { run(state, Site::regular); }
void BM_ReachMultiNet(benchmark::State& state) { run(state, Site::multiNet); }
void BM_ReachPassport(benchmark::State& state) { run(state, Site::passport); }
BENCHMARK(BM_ReachRegular)->ArgName("fast")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReachMultiNet)->ArgName("fast")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReachPassport)->ArgName("fast")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ltr

BENCHMARK_MAIN();
