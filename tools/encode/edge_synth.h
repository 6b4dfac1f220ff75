// Edges of a slicer output that carries a bit stream, with chosen bit time,
// clock error and jitter, in absolute timer counts (1,193,182 a second) and
// as the EdgeSample words the capture stores.
#pragma once

#include <cstdint>
#include <vector>

#include "capture/edge_ring.h"
#include "tools/encode/bit_stream.h"

namespace ltr {

struct EdgeTiming {
  double bitCounts = 4005.0;   // nominal: three sample periods of 1335
  double clockPpm = 0.0;       // positive: the sender's bits are longer
  double jitterCounts = 0.0;   // each edge moved by up to this much either way
  std::uint64_t seed = 1;      // for the jitter
  // Pin level while a 1 bit is sent. false is the polarity that decodes with
  // the slicer not inverted (an EdgeSample's level is the level after its edge).
  bool pinHighForOne = false;
  std::uint64_t leadInCounts = 200000;  // quiet pin before the first bit
};

struct Edge {
  std::uint64_t at = 0;  // counts since the start of the recording
  bool level = false;    // pin level after the edge
};

// One edge where the stream starts, one at every change of bit value, and
// one after the last bit, so that every bit's stretch is ended by an edge.
std::vector<Edge> edgesForBits(const BitStream& bits, const EdgeTiming& timing);

// Intervals from the previous edge (the first from count 0), as the ring stores them.
std::vector<EdgeSample> edgeSamples(const std::vector<Edge>& edges);

// The falling 32-bit edgeTime for a count, for feeding EdgeRing::append.
constexpr std::uint32_t ringEdgeTime(std::uint64_t at) {
  return static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(at));
}

inline std::vector<EdgeSample> edgeSamplesForBits(const BitStream& bits, const EdgeTiming& timing) {
  return edgeSamples(edgesForBits(bits, timing));
}

}  // namespace ltr
