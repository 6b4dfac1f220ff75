#include "decode/bit_recovery.h"

namespace ltr {

void BitRecovery::drainOne(EdgeSample word) {
  unsigned level = edgeLevel(word) ? 1u : 0u;
  if (slicerInvert_) level ^= 1u;
  // 64-bit so that residue plus a 31-bit interval cannot overflow.
  std::int64_t sum = static_cast<std::int64_t>(residue_) + edgeInterval(word);
  sink_.stillLine(edgeInterval(word) >= stillInterval);
  if (sum < longGap) {
    while (sum >= roundingThreshold) {
      emitSample(level);
      sum -= samplePeriod;
    }
  } else {
    for (int i = 0; i < longGapSamples; ++i) emitSample(level);
    sum %= samplePeriod;
    if (sum >= roundingThreshold) sum -= samplePeriod;
  }
  residue_ = static_cast<std::int32_t>(sum);
  // An edge that came before the samples given ahead ran out ends them.
  given_ = 0;
  lastLevel_ = level;
  planned_ = false;
  settled_ = false;
}

namespace {

constexpr std::int64_t kBitCounts = 3 * BitRecovery::samplePeriod;

}  // namespace

std::int64_t BitRecovery::settleAfter() {
  if (settled_) return -1;
  if (!planned_) {
    // Bits lag samples by three: the first pushes of a still line still
    // carry samples from before it.
    const unsigned level = lastLevel_ ^ 1u;
    std::uint32_t history = sampleHistory_;
    int phase = phase_;
    unsigned pending = 0;
    int pendingCount = 0;
    for (int sample = 1; sample <= 3; ++sample) {
      history = (history << 1) | level;
      phase = phase == 2 ? 0 : phase + 1;
      if (phase == 2) {
        pending = (pending << 1) | ((history >> 3) & 1u);
        ++pendingCount;
      }
      if ((history & 0x1Eu) == 0x18u) phase = 0;
    }
    plan_ = sink_.stillPlan(level, pending, pendingCount);
    planned_ = true;
  }
  if (plan_.waitBits < 0) return -1;
  // The samples this stretch owes start after the residue the last edge left.
  // Half a bit more: an edge due at the end of the last bit may come late.
  const std::int64_t at = plan_.waitBits * kBitCounts + kBitCounts / 2 + residue_;
  return at > 0 ? at : 0;
}

bool BitRecovery::settle(std::uint32_t stillCounts) {
  const std::int64_t at = settleAfter();
  if (at < 0 || stillCounts < at) return false;
  settled_ = true;
  // The level the next edge will carry (it ends this stretch): the opposite
  // of the one it began.
  const unsigned level = lastLevel_ ^ 1u;
  const std::uint64_t until = bitsPushed_ + static_cast<std::uint64_t>(plan_.fillBits);
  while (bitsPushed_ < until) {
    pushSample(level);
    ++given_;
  }
  return true;
}

}  // namespace ltr
