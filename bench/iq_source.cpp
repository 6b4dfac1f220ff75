// IQ recordings read and converted to complex float: samples a second per
// format, against the 2.4 Msps a dongle delivers (a file in the page cache,
// so the figure is the conversion's and the reads', not the disk's).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "capture/iq_source.h"

namespace {

using namespace ltr;

constexpr std::size_t kSamples = 2400000;  // one second at 2.4 Msps

std::string writeRecording(const char* extension, std::size_t sampleBytes) {
  const std::string path = std::string("/tmp/bench_iq_source") + extension;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::vector<unsigned char> bytes(kSamples * sampleBytes);
  unsigned seed = 11;
  for (unsigned char& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<unsigned char>(seed >> 16);
  }
  if (sampleBytes == 8)  // keep the floats finite: exponents of plain numbers
    for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 0x3e;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

void readRecording(benchmark::State& state, const char* extension, std::size_t sampleBytes) {
  const std::string path = writeRecording(extension, sampleBytes);
  IqSourceSettings settings;
  settings.centreHz = 851e6;
  std::vector<IqSample> buf(16384);
  std::size_t total = 0;
  for (auto _ : state) {
    auto src = makeIqSource("iq:" + path, settings);
    for (std::size_t n; (n = src->read(buf.data(), buf.size())) > 0;) total += n;
    benchmark::DoNotOptimize(buf.data());
  }
  state.counters["Msps"] = benchmark::Counter(static_cast<double>(total) / 1e6, benchmark::Counter::kIsRate);
  std::remove(path.c_str());
}

void BM_ReadCu8(benchmark::State& s) { readRecording(s, ".cu8", 2); }
void BM_ReadCs8(benchmark::State& s) { readRecording(s, ".cs8", 2); }
void BM_ReadCs16(benchmark::State& s) { readRecording(s, ".cs16", 4); }
void BM_ReadCf32(benchmark::State& s) { readRecording(s, ".cf32", 8); }
BENCHMARK(BM_ReadCu8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCs8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCs16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCf32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
