// One handed-over frame after its check, as every program's burst handler
// gets it: the format it was checked as, the fields and check results, the
// verdict, and what the framer and the Multi-Net learning held at the time.
// The decoder keeps one instance and refills it for every frame; a handler
// uses it at once and does not keep it.
#pragma once

#include <cstdint>

#include "decode/frame_format.h"
#include "decode/ltr_burst.h"

namespace ltr {

struct CheckedBurst {
  FrameFormat format = FrameFormat::regular;
  int frameLength = kRegularLength;  // the length it was checked as (40, 67, 68)
  std::uint64_t frameWord = 0;       // as handed over: burst bit i at word bit 62 - i
  // Multi-Net: the frame word XOR the data XOR learned by then; else frameWord.
  std::uint64_t descrambledWord = 0;
  std::uint64_t dataXor = 0;  // the Multi-Net learning after this frame's check
  std::uint8_t crcXor = 0;
  // Fields and check results (fields a format skips keep older values), and
  // in frameState the framer's state at hand-over.
  LtrBurst burst;
  bool good = false;  // Multi-Net: accepted by the learned check byte; else no checksum or parity error
  int framerAnswer = 0;  // what the framer is told: 0 good, else not 0
  // The RF frequency of the channel the burst came on (an SDR site input's
  // channel), 0 when the input is one receiver's.
  double rfHz = 0;
};

}  // namespace ltr
