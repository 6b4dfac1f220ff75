// The burst monitor's decoding path in-process, for quality sweeps and
// tests: slicer edges become EdgeSamples exactly as the capture stores
// them, then bit recovery, framer and checks of the burst monitor's
// profile. Records every good frame by its bits after the sync.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "capture/edge_ring.h"
#include "slicer/slicer.h"
#include "decode/decoder.h"

namespace ltr {

struct DecodedFrame {
  double seconds;      // when the framer handed it over
  int frameLength;     // 40, 67, 68
  std::uint64_t bits;  // as the truth file and the log show them
};

class AudioChain : public EdgeSink {
 public:
  explicit AudioChain(bool invert = false) : decoder_(kBurstMonitorProfile) {
    decoder_.setSlicerInvert(invert);
    decoder_.setBurstHandler([this](const CheckedBurst& burst) { onBurst(burst); });
  }

  void edge(bool level, std::uint64_t counts) override {
    // The capture's interval is the distance to the previous edge.
    const std::uint64_t interval = counts - previous_;
    previous_ = counts;
    now_ = counts;
    level_ = level;
    decoder_.drainOne(makeEdgeSample(level, static_cast<std::uint32_t>(
                                                std::min<std::uint64_t>(interval, kEdgeIntervalMask))));
  }

  // The line still until `counts` (a squelch closed after the last frame):
  // the frame in flight is decided, as the programs' loops decide it.
  void still(std::uint64_t counts) {
    if (counts > previous_)
      decoder_.settle(static_cast<std::uint32_t>(std::min<std::uint64_t>(counts - previous_, 0xFFFFFFFFu)));
  }

  // End of input: one last edge long after, so every bit is flushed.
  void close() { edge(!lastLevel(), now_ + 30 * 4005); }

  const std::vector<DecodedFrame>& frames() const { return frames_; }
  std::uint64_t framesHandedOver() const { return handed_; }

 private:
  bool lastLevel() const { return level_; }
  void onBurst(const CheckedBurst& burst) {
    ++handed_;
    if (burst.good) {
      const int length = burst.frameLength;
      const int bitCount = length == 40 ? 31 : length == 67 ? 58 : 59;
      const std::uint64_t bits = (burst.frameWord >> (63 - bitCount)) & ((std::uint64_t{1} << bitCount) - 1);
      frames_.push_back({static_cast<double>(now_) / kTimerHz, length, bits});
    }
  }

  Decoder decoder_;
  std::uint64_t previous_ = 0;
  std::uint64_t now_ = 0;
  bool level_ = false;
  std::uint64_t handed_ = 0;
  std::vector<DecodedFrame> frames_;
};

}  // namespace ltr
