// The decoding chain from EdgeSample words to handed-over frames, on long
// streams of valid back-to-back frames. items_per_second is decoded bits a
// second on one core; frames/iter shows every frame came through.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "decode/decoder.h"
#include "tools/encode/edge_synth.h"
#include "tools/encode/seeded_random.h"

namespace ltr {
namespace {

constexpr int kFrames = 4000;

std::vector<EncodedFrame> framesOf(FrameFormat format) {
  SeededRandom r(42);
  std::vector<EncodedFrame> frames;
  for (int i = 0; i < kFrames; ++i) {
    const auto u = [&r](unsigned bits) { return static_cast<unsigned>(r.next() & ((1u << bits) - 1)); };
    switch (format) {
      case FrameFormat::regular: frames.push_back(encodeRegular({u(1), u(5), u(5), u(8), u(5)})); break;
      case FrameFormat::multiNet:
        frames.push_back(encodeMultiNet({u(1), u(10), u(5), u(8), u(10), u(13), u(3)}));
        break;
      case FrameFormat::passport:
        frames.push_back(encodePassport({u(2), u(11), u(7), u(16), u(4), u(11)}));
        break;
    }
  }
  return frames;
}

void runChain(benchmark::State& state, FrameFormat format, bool check) {
  const BitStream bits = backToBack(framesOf(format));
  EdgeTiming timing;
  timing.clockPpm = 200;
  timing.jitterCounts = 150;
  const std::vector<EdgeSample> words = edgeSamplesForBits(bits, timing);
  auto decoder = std::make_unique<Decoder>(kTrackerProfile);
  std::uint64_t frames = 0;
  // Without the check every frame counts good, as a handler-less framer's would.
  if (check)
    decoder->setBurstHandler([&frames](const CheckedBurst&) { ++frames; });
  else
    decoder->framer().setHandler([&frames](std::uint64_t, int) {
      ++frames;
      return 0;
    });
  for (auto _ : state) {
    for (EdgeSample s : words) decoder->drainOne(s);
    benchmark::DoNotOptimize(frames);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bits.size()));
  state.counters["frames/iter"] =
      static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.counters["edges/iter"] = static_cast<double>(words.size());
}

void BM_ChainRegular(benchmark::State& s) { runChain(s, FrameFormat::regular, false); }
void BM_ChainMultiNet(benchmark::State& s) { runChain(s, FrameFormat::multiNet, false); }
void BM_ChainPassport(benchmark::State& s) { runChain(s, FrameFormat::passport, false); }
void BM_ChainCheckedRegular(benchmark::State& s) { runChain(s, FrameFormat::regular, true); }
void BM_ChainCheckedMultiNet(benchmark::State& s) { runChain(s, FrameFormat::multiNet, true); }
void BM_ChainCheckedPassport(benchmark::State& s) { runChain(s, FrameFormat::passport, true); }

BENCHMARK(BM_ChainRegular);
BENCHMARK(BM_ChainMultiNet);
BENCHMARK(BM_ChainPassport);
BENCHMARK(BM_ChainCheckedRegular);
BENCHMARK(BM_ChainCheckedMultiNet);
BENCHMARK(BM_ChainCheckedPassport);

}  // namespace
}  // namespace ltr

BENCHMARK_MAIN();
