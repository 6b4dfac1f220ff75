#include "tools/encode/edge_synth.h"

#include <cmath>

#include "tools/encode/seeded_random.h"

namespace ltr {

namespace {

class EdgeWriter {
 public:
  explicit EdgeWriter(const EdgeTiming& t) : timing_(t), random_(t.seed) {}

  void at(double idealCount, bool level) {
    double t = idealCount + (timing_.jitterCounts > 0 ? random_.symmetric(timing_.jitterCounts) : 0.0);
    if (t < 0) t = 0;
    auto count = static_cast<std::uint64_t>(std::llround(t));
    if (!edges_.empty() && count <= edges_.back().at) count = edges_.back().at + 1;
    edges_.push_back({count, level});
  }

  std::vector<Edge> take() { return std::move(edges_); }

 private:
  const EdgeTiming& timing_;
  SeededRandom random_;
  std::vector<Edge> edges_;
};

}  // namespace

std::vector<Edge> edgesForBits(const BitStream& bits, const EdgeTiming& timing) {
  if (bits.empty()) return {};
  const double bitTime = timing.bitCounts * (1.0 + timing.clockPpm * 1e-6);
  const double start = static_cast<double>(timing.leadInCounts);
  auto pin = [&](std::uint8_t b) { return (b != 0) == timing.pinHighForOne; };
  EdgeWriter w(timing);
  w.at(start, pin(bits[0]));
  for (std::size_t k = 1; k < bits.size(); ++k)
    if (bits[k] != bits[k - 1]) w.at(start + static_cast<double>(k) * bitTime, pin(bits[k]));
  w.at(start + static_cast<double>(bits.size()) * bitTime, !pin(bits.back()));
  return w.take();
}

std::vector<EdgeSample> edgeSamples(const std::vector<Edge>& edges) {
  std::vector<EdgeSample> out;
  out.reserve(edges.size());
  std::uint64_t previous = 0;
  for (const Edge& e : edges) {
    // The ring's own arithmetic: the difference modulo 2^32, cut to 31 bits.
    out.push_back(makeEdgeSample(e.level, static_cast<std::uint32_t>(e.at - previous)));
    previous = e.at;
  }
  return out;
}

}  // namespace ltr
