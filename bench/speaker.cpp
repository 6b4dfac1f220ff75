// Speed of the speaker's audio stage (gain, squelch on the discriminator's
// noise, 8 kHz to 16 kHz, 16-bit samples) and of its player's queue, in
// voice seconds per CPU second: the counter "voice_x".
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "scanner/voice_player.h"
#include "scanner/voice_shaper.h"

namespace ltr {
namespace {

constexpr double kIn = 8000, kOut = 16000;

std::vector<float> tone(std::size_t n) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = 0.3f * static_cast<float>(std::sin(0.4 * static_cast<double>(i)));
  return s;
}

void BM_VoiceShaper(benchmark::State& state) {
  VoiceShaper shaper(kIn, kOut);
  const std::vector<float> block = tone(800);  // 0.1 s, as the site input hands it over
  std::vector<std::int16_t> out;
  for (auto _ : state) {
    out.clear();
    shaper.process(block.data(), block.size(), true, 130, 80, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["voice_x"] = benchmark::Counter(0.1 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VoiceShaper);

// The pushing side, beside a player's thread whose device takes all at once;
// pushed faster than its thread copies out, most is dropped, never waited for.
class Discards final : public VoiceDevice {
 public:
  std::string describe() const override { return "bench"; }
  Opened open(std::string&) override { return Opened::yes; }
  bool write(const std::int16_t*, std::size_t, const std::atomic<bool>&, std::string&) override { return true; }
  void close() override {}
};

void BM_VoicePush(benchmark::State& state) {
  VoicePlayer player(std::make_unique<Discards>(), 32000);
  const std::vector<std::int16_t> block(1600, 100);  // 0.1 s at 16 kHz
  for (auto _ : state) player.push(block.data(), block.size());
  state.counters["dropped"] = static_cast<double>(player.dropped());
  state.counters["voice_x"] = benchmark::Counter(0.1 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VoicePush);

}  // namespace
}  // namespace ltr

BENCHMARK_MAIN();
