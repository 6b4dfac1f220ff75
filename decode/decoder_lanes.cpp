#include "decode/decoder_lanes.h"

#include "decode/decoder.h"

namespace ltr {

void DecoderLanes::add(const EdgeRing& ring, Decoder& decoder) {
  rings_.push_back(&ring);
  decoders_.push_back(&decoder);
  readIndex_.push_back(0);
}

bool DecoderLanes::empty() const {
  for (std::size_t i = 0; i < rings_.size(); ++i)
    if (!rings_[i]->empty(readIndex_[i])) return false;
  return true;
}

void DecoderLanes::drain() {
  for (std::size_t i = 0; i < rings_.size(); ++i) decoders_[i]->drain(*rings_[i], readIndex_[i]);
}

bool DecoderLanes::drainOne() {
  bool any = false;
  for (std::size_t i = 0; i < rings_.size(); ++i) {
    if (rings_[i]->empty(readIndex_[i])) continue;
    decoders_[i]->drainOne(rings_[i]->take(readIndex_[i]));
    any = true;
  }
  return any;
}

std::uint64_t DecoderLanes::settle(std::uint64_t nowCounts) {
  std::uint64_t wake = 0;
  for (std::size_t i = 0; i < rings_.size(); ++i) {
    if (!rings_[i]->empty(readIndex_[i])) continue;
    const std::uint64_t w = settleStillLine(*decoders_[i], *rings_[i], nowCounts);
    if (w != 0 && (wake == 0 || w < wake)) wake = w;
  }
  return wake;
}

void DecoderLanes::discardPending() {
  for (std::size_t i = 0; i < rings_.size(); ++i) rings_[i]->discardPending(readIndex_[i]);
}

void DecoderLanes::resetToHunting() {
  for (Decoder* d : decoders_) d->resetToHunting();
}

void DecoderLanes::huntAfresh() {
  for (Decoder* d : decoders_) d->huntAfresh();
}

int DecoderLanes::frameState() const {
  for (const Decoder* d : decoders_)
    if (d->frameState() != 0) return d->frameState();
  return 0;
}

std::uint32_t DecoderLanes::drainOverruns() const {
  std::uint32_t n = 0;
  for (const Decoder* d : decoders_) n += d->drainOverruns();
  return n;
}

}  // namespace ltr
