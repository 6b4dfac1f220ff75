// Recording 20 calls at once: the voice of 20 channels (a tone and noise
// each, as a site input hands it over) through the recorder's queue, its
// writer's resampling and encoding, to files on disk. The figure is the CPU
// time of the whole process (the writer's thread included) per second of
// the calls' air time: core_share 0.05 is 5 % of one core.
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "recording/call_recorder.h"
#include "slicer/timer_rate.h"

namespace {

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void recordCalls(benchmark::State& state, ltr::RecordingFormat format) {
  constexpr std::size_t kCalls = 20;
  const double rate = static_cast<double>(state.range(0));
  constexpr double kSeconds = 30;  // each call's length
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("ltr-bench-recording-" + std::to_string(::getpid()));
  const std::size_t block = static_cast<std::size_t>(rate / 50);
  std::vector<std::vector<float>> voice(kCalls, std::vector<float>(static_cast<std::size_t>(rate)));
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.0f, 0.02f);
  for (std::size_t c = 0; c < kCalls; ++c)
    for (std::size_t i = 0; i < voice[c].size(); ++i)
      voice[c][i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * (400.0 + 100.0 * static_cast<double>(c)) *
                                                        static_cast<double>(i) / rate)) + noise(rng);
  double cpu = 0, air = 0;
  for (auto _ : state) {
    ltr::RecordingSettings s;
    s.folder = folder.string();
    s.format = format;
    std::atomic<std::uint64_t> clock{0};
    const double start = processCpuSeconds();
    {
      ltr::CallRecorder rec(s, rate, false, [&] { return clock.load(); });
      rec.setWaitWhenFull(true);
      std::vector<ltr::RecordedCall> calls(kCalls);
      for (std::size_t c = 0; c < kCalls; ++c) {
        calls[c].callId = "1-" + std::to_string(c);
        calls[c].site = "0001";
        calls[c].channel = static_cast<unsigned>(c + 1);
        calls[c].startMs = 1100000000000;
        rec.begin(calls[c], c, 0, true);
      }
      const std::size_t total = static_cast<std::size_t>(kSeconds * rate);
      for (std::size_t at = 0; at < total; at += block) {
        const auto counts = static_cast<std::uint64_t>(static_cast<double>(at) *
                                                       static_cast<double>(ltr::kTimerCountsPerSecond) / rate);
        for (std::size_t c = 0; c < kCalls; ++c)
          rec.voice(c, voice[c].data() + at % voice[c].size(), block, counts);
        clock = counts + block * ltr::kTimerCountsPerSecond / static_cast<std::uint64_t>(rate);
      }
      for (std::size_t c = 0; c < kCalls; ++c) {
        calls[c].endMs = calls[c].startMs + static_cast<std::int64_t>(kSeconds * 1000);
        rec.end(calls[c], clock.load());
      }
      rec.finish();
    }
    cpu += processCpuSeconds() - start;
    air += kSeconds;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  state.counters["core_share"] = cpu / air;
  state.counters["calls"] = kCalls;
}

void BM_Record20CallsOpus(benchmark::State& state) { recordCalls(state, ltr::RecordingFormat::opus); }
void BM_Record20CallsFlac(benchmark::State& state) { recordCalls(state, ltr::RecordingFormat::flac); }

}  // namespace

// The voice rate of the source: 8 kHz as recorded, 16 and 48 kHz resampled.
BENCHMARK(BM_Record20CallsOpus)->Arg(8000)->Arg(16000)->Arg(48000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Record20CallsFlac)->Arg(8000)->Arg(16000)->Arg(48000)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
