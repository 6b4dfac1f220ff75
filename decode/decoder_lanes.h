// The rings a main loop drains: one for the slicer's pin, or one per
// channel of an SDR site input, each with a decoder of its own and the
// loop's read index into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/edge_ring.h"

namespace ltr {

class Decoder;

class DecoderLanes {
 public:
  DecoderLanes() = default;
  DecoderLanes(const DecoderLanes&) = delete;
  DecoderLanes& operator=(const DecoderLanes&) = delete;

  // Both outlive the lanes.
  void add(const EdgeRing& ring, Decoder& decoder);
  std::size_t size() const { return rings_.size(); }
  const EdgeRing& ring(std::size_t i) const { return *rings_[i]; }
  Decoder& decoder(std::size_t i) const { return *decoders_[i]; }
  // The loop's read index of each lane, in lane order; stable once every
  // lane is added.
  const std::uint32_t* readIndexes() const { return readIndex_.data(); }

  // Every ring drained.
  bool empty() const;
  // One turn of each lane: at most the decoder's drainPerPass samples.
  void drain();
  // One sample from each lane that has one; false when all were empty.
  bool drainOne();
  // Each drained lane's still line at `nowCounts` (settleStillLine); the
  // earliest counts at which one wants another look, 0 when none does.
  std::uint64_t settle(std::uint64_t nowCounts);
  // The samples stored so far are passed over.
  void discardPending();
  void resetToHunting();
  void huntAfresh();
  // Any lane's decoder locked on frames (its frameState), else 0.
  int frameState() const;
  std::uint32_t drainOverruns() const;

 private:
  std::vector<const EdgeRing*> rings_;
  std::vector<Decoder*> decoders_;
  std::vector<std::uint32_t> readIndex_;
};

}  // namespace ltr
