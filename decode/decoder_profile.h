// What separates the burst monitor's decoder from the tracker's. Chosen
// once, when the program builds its one Decoder; nothing else in the chain
// asks which program it runs in.
#pragma once

#include <array>
#include <cstdint>

#include "decode/frame_format.h"

namespace ltr {

// Formats the single-sync fall-back tries, in order, for one framer state.
struct FallbackOrder {
  std::array<FrameFormat, 3> formats{};
  int count = 0;
};

struct DecoderProfile {
  const char* name;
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
  // The monitor's classifier also remembers a clean Multi-Net frame's
  // difference (0) and learns it from two in a row: "the same difference
  // twice" then means two frames in a row, not two apart with any number of
  // clean ones between, and a system without a check XOR is learned back
  // after one with. The tracker learns only from frames with a difference.
  bool multiNetLearnsFromCleanFrames;
};

inline constexpr DecoderProfile kBurstMonitorProfile{
    "burst monitor",
    {{{{FrameFormat::passport, FrameFormat::multiNet, FrameFormat::regular}, 3},
      {{FrameFormat::passport, FrameFormat::multiNet}, 2},
      {{FrameFormat::passport, FrameFormat::regular}, 2},
      {{FrameFormat::multiNet, FrameFormat::regular}, 2}}},
    true,
    1,
    false,
    true,
    true,
    true,
};

inline constexpr DecoderProfile kTrackerProfile{
    "trunk tracker",
    {{{{FrameFormat::multiNet, FrameFormat::regular, FrameFormat::passport}, 3},
      {{FrameFormat::multiNet, FrameFormat::passport}, 2},
      {{FrameFormat::regular, FrameFormat::passport}, 2},
      {{FrameFormat::regular, FrameFormat::multiNet}, 2}}},
    false,
    8192,
    true,
    false,
    false,
    false,
};

}  // namespace ltr
