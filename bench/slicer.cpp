// Speed of the software slicer and of the whole audio path (slicer and the
// burst monitor's decoding chain), in audio seconds per CPU second at
// 48 kHz: the counter "audio_x" is that figure (goal: 2000 or more).
#include <benchmark/benchmark.h>

#include <vector>

#include "tools/synth/synth.h"
#include "slicer/slicer.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/frame_encoder.h"
#include "tools/quality/audio_chain.h"

namespace ltr {
namespace {

constexpr double kRate = 48000;
constexpr double kSeconds = 20;

// 20 s of a busy Regular LTR site at 12 dB with voice on top.
const std::vector<float>& busyAudio() {
  static const std::vector<float> audio = [] {
    std::vector<EncodedFrame> frames;
    for (unsigned i = 0; i < 140; ++i) frames.push_back(encodeRegular({1, 1 + i % 5, 1 + i % 5, 10 + i, 2}));
    Impairments imp;
    imp.ebN0Db = 12;
    imp.voiceDb = 0;
    AudioSynth synth(kRate, 0.03, imp);
    std::vector<float> out;
    synth.render({{0.5, backToBack(frames, 24)}}, kSeconds,
                 [&](const float* x, std::size_t n) { out.insert(out.end(), x, x + n); });
    return out;
  }();
  return audio;
}

struct Discard : EdgeSink {
  std::uint64_t n = 0;
  void edge(bool, std::uint64_t) override { ++n; }
};

void run(benchmark::State& state, bool decode) {
  const auto& audio = busyAudio();
  for (auto _ : state) {
    Discard sink;
    AudioChain chain;
    EdgeSink& out = decode ? static_cast<EdgeSink&>(chain) : sink;
    SoftwareSlicer slicer(kRate, out);
    for (std::size_t i = 0; i < audio.size(); i += 480)
      slicer.process(audio.data() + i, std::min<std::size_t>(480, audio.size() - i));
    slicer.finish();
    benchmark::DoNotOptimize(sink.n);
    benchmark::DoNotOptimize(chain.frames().size());
  }
  state.counters["audio_x"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void BM_Slicer48k(benchmark::State& s) { run(s, false); }
void BM_SlicerAndDecoder48k(benchmark::State& s) { run(s, true); }
BENCHMARK(BM_Slicer48k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlicerAndDecoder48k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ltr

BENCHMARK_MAIN();
