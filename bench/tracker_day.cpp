// The tracker's main loop over a whole day of a busy Regular LTR site, as a
// live run sees it: the slicer's edges reach the ring at their own time, and
// the loop makes one pass a millisecond of that time (what the platform's
// wait gives while data flows). Every pass is timed on its own; reported are
// the longest pass (goal under 2 ms) and the longest pass that wrote a tune
// command, an upper bound on the processing from a call's first burst in the
// ring to its command (goal under 200 us). Passes are timed by the thread's
// CPU clock, so that time the machine gave to other work (a shared build
// host preempts a thread for whole milliseconds) is not counted; the
// longest by the wall clock is printed beside it.
//
//   bench_tracker_day [HOURS [EDGE_LOG]]     HOURS default 24
//
// Without EDGE_LOG the traffic is made here (a seeded random site of five
// channels, about 40 calls a minute); with it, the edges are the log's, for
// example the day of samples/tracker/day.scn as ltrgen writes it, up to
// HOURS or the log's end.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/virtual_tracker.h"
#include "capture/edge_log.h"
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
#include "tracker/status_line.h"
#include "tracker/tracker_loop.h"
#include "tracker/tracker_switches.h"

namespace ltr {
namespace {

using bench::TextScanner;
using bench::VirtualPlatform;

constexpr double kCountsPerSecond = 1193182.0;
constexpr double kFrameSeconds = 40 * 4005.0 / kCountsPerSecond;
constexpr int kChannels = 5;

class Parts final : public TrackerParts {
 public:
  Parts(SiteTracker& site, StatusLine& status, EdgeRing& ring, const TrackerClock& clock)
      : site_(site), status_(status), ring_(ring), clock_(clock) {}
  TrunkSys* currentSystem() override { return site_.currentSystem(); }
  void followCalls(TrunkSys& system) override { system.update(); }
  void updateStatusLine() override {
    StatusReadings r;
    r.nowSeconds = clock_.nowSeconds;
    r.goodBursts = site_.goodBursts;
    r.badBursts = site_.badBursts;
    r.description = site_.currentSystem() != nullptr ? site_.currentSystem()->describe() : nullptr;
    status_.update("AR5000", r, ring_);
  }
  void readKeyAndDispatch() override {}
  int exitRequested() const override { return -1; }

 private:
  SiteTracker& site_;
  StatusLine& status_;
  EdgeRing& ring_;
  const TrackerClock& clock_;
};

// One minute of the site's stream: calls of 1 to 6 s start at random on
// channels 1 to 5, their frames taken in turn with idle frames between.
struct Call {
  double end;
  unsigned channel, group;
};

std::vector<EncodedFrame> minuteOfTraffic(double start, std::mt19937& rng, std::vector<Call>& calls) {
  std::vector<EncodedFrame> frames;
  std::uniform_real_distribution<double> u(0, 1);
  std::size_t turn = 0;
  for (double t = start; t < start + 60; t += kFrameSeconds) {
    std::erase_if(calls, [&](const Call& c) { return c.end <= t; });
    // About 40 calls a minute: the site is rarely quiet.
    if (u(rng) < 40.0 / (60.0 / kFrameSeconds) && calls.size() < 3) {
      const unsigned ch = 1 + static_cast<unsigned>(rng() % kChannels);
      if (std::none_of(calls.begin(), calls.end(), [&](const Call& c) { return c.channel == ch; }))
        calls.push_back({t + 1 + 5 * u(rng), ch, 1 + static_cast<unsigned>(rng() % 60)});
    }
    if (calls.empty() || turn++ % (calls.size() + 1) == calls.size()) {
      frames.push_back(encodeRegular({1, 1, 1, 255, 2}));
    } else {
      const Call& c = calls[turn % calls.size()];
      frames.push_back(encodeRegular({1, c.channel, c.channel, c.group, 2}));
    }
  }
  return frames;
}

// Edges in time order, in counts since the start.
class EdgeFeed {
 public:
  virtual ~EdgeFeed() = default;
  virtual bool next(Edge& e) = 0;
};

// The traffic of minuteOfTraffic, one minute made at a time.
class SynthFeed final : public EdgeFeed {
 public:
  explicit SynthFeed(int minutes) : minutes_(minutes) { timing_.jitterCounts = 150; }
  bool next(Edge& e) override {
    while (next_ == edges_.size()) {
      if (minute_ == minutes_) return false;
      timing_.seed = static_cast<std::uint64_t>(minute_) + 1;
      timing_.leadInCounts = 0;
      edges_ = edgesForBits(backToBack(minuteOfTraffic(minute_ * 60.0, rng_, calls_), 0), timing_);
      base_ = static_cast<std::uint64_t>(minute_ * 60.0 * kCountsPerSecond);
      next_ = 0;
      ++minute_;
    }
    e = edges_[next_++];
    e.at += base_;
    return true;
  }

 private:
  int minutes_, minute_ = 0;
  std::mt19937 rng_{7};
  std::vector<Call> calls_;
  EdgeTiming timing_;
  std::vector<Edge> edges_;
  std::size_t next_ = 0;
  std::uint64_t base_ = 0;
};

class LogFeed final : public EdgeFeed {
 public:
  bool open(const std::string& path) {
    std::string error;
    if (reader_.open(path, error)) return true;
    std::fprintf(stderr, "bench_tracker_day: %s\n", error.c_str());
    return false;
  }
  bool next(Edge& e) override {
    EdgeLogEntry entry;
    if (!reader_.next(entry)) return false;
    at_ += entry.interval;
    e = {at_, entry.level};
    return true;
  }

 private:
  EdgeLogReader reader_;
  std::uint64_t at_ = 0;
};

int run(double hours, EdgeFeed& feed) {
  installConsole(std::make_unique<MemoryConsole>());
  char dir[] = "/tmp/ltr_day_XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 1;
  std::FILE* f = std::fopen("0001Sys.txt", "w");
  std::fprintf(f, "Busy\nMAP=55555555\n");
  for (int lcn = 1; lcn <= kChannels; ++lcn) std::fprintf(f, "   %.4f,%x\n", 851.0 + 0.025 * lcn, lcn);
  std::fclose(f);
  f = std::fopen("0001Grp.txt", "w");
  std::fprintf(f, ";VER=3\n");
  for (int home = 1; home <= kChannels; ++home)
    for (int g = 1; g <= 60; ++g) std::fprintf(f, "%04x,7,%d,\"Group %d-%d\",0,0,0\n", home << 8 | g, 1 + (g * 7) % 70, home, g);
  std::fclose(f);

  RunOptions options;
  TrackerSwitches switches;
  FreqPlan plan;
  TrackerClock clock;
  TextScanner scanner;
  TrunkSysSettings settings{options, switches, plan, clock, ScreenColors{}, NewIdPriorities{}, false, nullptr};
  Decoder decoder{kTrackerProfile};
  VirtualPlatform platform;
  SiteTracker site{settings, &scanner, decoder};
  StatusLine status{settings.colors};
  Parts parts{site, status, *platform.ring_, clock};
  TrackerLoop loop{platform, decoder, parts, clock, switches, ScreenColors{}};
  site.start();
  loop.begin();

  using Clock = std::chrono::steady_clock;
  const auto cpuNow = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
  };
  double longestWall = 0;
  // Pass times in bins of 0.1 us up to 10 ms, the last bin for anything longer.
  std::vector<std::uint64_t> bins(100001, 0);
  std::uint64_t passes = 0;
  double longest = 0, total = 0, longestTune = 0;
  struct Slow {
    std::uint64_t ms;
    double us;
  };
  std::vector<Slow> slow;  // passes over 500 us: the machine or the program?
  std::uint64_t tunes = 0, edgesFed = 0;
  const auto endMs = static_cast<std::uint64_t>(hours * 3600000.0);
  Edge pending;
  bool more = feed.next(pending);
  std::uint64_t ms = 0;
  for (; ms < endMs && more; ++ms) {
    const auto until = static_cast<std::uint64_t>(static_cast<double>(ms + 1) * kCountsPerSecond / 1000.0);
    while (more && pending.at < until) {
      platform.ring_->append(pending.level, ringEdgeTime(pending.at));
      ++edgesFed;
      more = feed.next(pending);
    }
    platform.ms = ms;
    const ChannelTuning* before = scanner.current;
    const auto t0 = Clock::now();
    const double c0 = cpuNow();
    loop.pass();
    const double us = cpuNow() - c0;
    longestWall = std::max(longestWall, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    ++passes;
    total += us;
    longest = std::max(longest, us);
    if (us > 500) slow.push_back({ms, us});
    ++bins[std::min<std::size_t>(static_cast<std::size_t>(us * 10.0), bins.size() - 1)];
    if (scanner.current != before && scanner.current != nullptr) {
      ++tunes;
      longestTune = std::max(longestTune, us);
    }
  }
  hours = static_cast<double>(ms) / 3600000.0;  // a log may end sooner
  const auto at = [&](double q) {
    const auto want = static_cast<std::uint64_t>(q * static_cast<double>(passes));
    std::uint64_t seen = 0;
    for (std::size_t b = 0; b < bins.size(); ++b)
      if ((seen += bins[b]) > want) return static_cast<double>(b + 1) / 10.0;
    return longest;
  };
  std::printf("hours %.1f  passes %llu  edges %llu  good bursts %u  bad %u  tune commands %llu\n", hours,
              static_cast<unsigned long long>(passes), static_cast<unsigned long long>(edgesFed), site.goodBursts,
              site.badBursts, static_cast<unsigned long long>(tunes));
  std::printf("pass us, thread CPU (at most): median %.1f  99.9%% %.1f  99.999%% %.1f  longest %.1f\n", at(0.5),
              at(0.999), at(0.99999), longest);
  std::printf("longest pass by the wall clock: %.1f us\n", longestWall);
  for (std::size_t i = 0; i < slow.size() && i < 10; ++i)
    std::printf("  pass at %.3f s took %.0f us\n", static_cast<double>(slow[i].ms) / 1000.0, slow[i].us);
  std::printf("passes over 500 us: %zu\n", slow.size());
  std::printf("longest pass that wrote a tune command: %.1f us\n", longestTune);
  std::printf("loop CPU for the day: %.2f s (%.4f %% of one core)\n", total / 1e6,
              100.0 * total / 1e6 / (hours * 3600));
  site.currentSystem()->discardChanges();
  site.endTracker();
  std::filesystem::remove_all(dir);
  return tunes > 0 ? 0 : 1;
}

}  // namespace
}  // namespace ltr

int main(int argc, char** argv) {
  double hours = argc > 1 ? std::atof(argv[1]) : 24.0;
  if (!(hours > 0) || hours > 24 * 365) hours = 24.0;
  if (argc > 2) {
    ltr::LogFeed log;
    return log.open(argv[2]) ? ltr::run(hours, log) : 2;
  }
  ltr::SynthFeed synth(static_cast<int>(hours * 60));
  return ltr::run(hours, synth);
}
