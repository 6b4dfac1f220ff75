// What separates the burst monitor's decoder from the tracker's. Chosen
// once, when the program builds its one Decoder; nothing else in the chain
// asks which program it runs in.
#pragma once

#include <array>
#include <cstdint>

#include "decode/frame_format.h"

namespace ltr {

// How the classifier forms the Multi-Net checksum difference.
enum class MultiNetDiff : std::uint8_t {
  wholeByte,           // all 8 check bits compared, parity reported apart
  sevenBitsAndParity,  // low 7 check bits, bit 7 = parity wrong
};

// Formats the single-sync fall-back tries, in order, for one framer state.
struct FallbackOrder {
  std::array<FrameFormat, 3> formats{};
  int count = 0;
};

struct DecoderProfile {
  const char* name;
  bool multiNetTableBit7;         // keep bit 7 of the Multi-Net table entries
  MultiNetDiff multiNetDiff;      // classifier's difference width
  std::array<FallbackOrder, 4> fallback;  // indexed by frameState 0..3
  bool countsRecentGoodFrames;    // frames accepted since the summary last looked
  std::uint32_t drainPerPass;     // EdgeSamples one main-loop turn may take
  bool countsDrainOverruns;       // passes that stopped at the cap with samples left
  // The burst monitor forgets the Multi-Net learning at every Passport
  // frame; the tracker only when it takes on a new site.
  bool clearsMultiNetXorsOnPassport;
  // The monitor never tells the framer a rejected burst is good; the
  // tracker answers with the checksum difference alone, so a Multi-Net
  // burst rejected by parity with a difference of 0 keeps the lock.
  bool rejectedAlwaysCountsBad;
};

inline constexpr DecoderProfile kBurstMonitorProfile{
    "burst monitor",
    true,
    MultiNetDiff::wholeByte,
    {{{{FrameFormat::passport, FrameFormat::multiNet, FrameFormat::regular}, 3},
      {{FrameFormat::passport, FrameFormat::multiNet}, 2},
      {{FrameFormat::passport, FrameFormat::regular}, 2},
      {{FrameFormat::multiNet, FrameFormat::regular}, 2}}},
    true,
    1,
    false,
    true,
    true,
};

inline constexpr DecoderProfile kTrackerProfile{
    "trunk tracker",
    false,
    MultiNetDiff::sevenBitsAndParity,
    {{{{FrameFormat::multiNet, FrameFormat::regular, FrameFormat::passport}, 3},
      {{FrameFormat::multiNet, FrameFormat::passport}, 2},
      {{FrameFormat::regular, FrameFormat::passport}, 2},
      {{FrameFormat::regular, FrameFormat::multiNet}, 2}}},
    false,
    8192,
    true,
    false,
    false,
};

}  // namespace ltr
