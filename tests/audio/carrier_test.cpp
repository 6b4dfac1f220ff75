// The carrier detector on its own: which of the regenerated edges before a
// stretch opens it passes, by the sync the slicer found there.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "slicer/carrier.h"

namespace ltr {
namespace {

constexpr double kBit = 4005.0;  // counts a bit at the timer's rate

struct Pin : EdgeSink {
  std::vector<std::uint64_t> at;
  void edge(bool, std::uint64_t counts) override { at.push_back(counts); }
};

// Noise's edges for 40 bits before a key-up at bit 100, then 200 bits of
// data on the grid, its edges judged and passed as the regenerator gives
// them. The slicer found a sync `syncBits` (in bits, fractions off the
// grid) before the key-up. Returns the pin's first edge, in bits.
double firstPinEdge(double syncBits) {
  Pin pin;
  CarrierTuning t;
  t.regenerated = true;
  CarrierDetector d(pin, t);
  const double keyUp = 100 * kBit;
  d.syncAt(keyUp - syncBits * kBit);
  // Noise: the regenerator's decisions on it, off the data's grid.
  bool level = false;
  for (double b = 60.37; b < 100; b += 2.71) {
    level = !level;
    d.payload(level, b * kBit);
  }
  // Data: an edge every one to three bits, on the grid.
  unsigned pattern = 0x2d5u;
  for (int b = 0; b < 200; b += 1 + static_cast<int>(pattern % 3)) {
    pattern = pattern * 1103515245u + 12345u;
    level = !level;
    const double counts = keyUp + b * kBit;
    d.edge(level, counts);
    d.payload(level, counts);
  }
  d.advance(keyUp + 300 * kBit);
  d.flush();
  return pin.at.empty() ? -1 : static_cast<double>(pin.at.front()) / kBit;
}

TEST(CarrierSyncs, AStretchStartsAtARecentSyncOnItsGridAndNotAtOneOffIt) {
  // On the grid: the bits since that sync are the first frame's, kept.
  EXPECT_LT(firstPinEdge(30.0), 100.0);
  EXPECT_GE(firstPinEdge(30.0), 70.0);
  // Half a bit off it: noise's own sync, whose bits would run into the
  // transmission as a frame.
  EXPECT_GE(firstPinEdge(30.5), 100.0);
}

}  // namespace
}  // namespace ltr
