#include "decode/bit_recovery.h"

namespace ltr {

void BitRecovery::drainOne(EdgeSample word) {
  unsigned level = edgeLevel(word) ? 1u : 0u;
  if (slicerInvert_) level ^= 1u;
  // 64-bit so that residue plus a 31-bit interval cannot overflow.
  std::int64_t sum = static_cast<std::int64_t>(residue_) + edgeInterval(word);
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
}

}  // namespace ltr
