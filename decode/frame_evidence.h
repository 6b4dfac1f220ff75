// What the frames before it say of a frame seen with a single sync. Frames
// found by two syncs one frame length apart show where the site's frames
// fall and which formats it sends; noise read from a single sync falls
// anywhere and as any format. While that evidence is fresh, a single-sync
// frame is taken only where it agrees.
#pragma once

#include <array>
#include <cstdint>

#include "decode/frame_format.h"

namespace ltr {

class FrameEvidence {
 public:
  // How many frame lengths a frame grid stays fresh after its last frame.
  static constexpr int kGridFrames = 4;
  // How many frames found by two syncs a format stays the site's after its
  // last good one.
  static constexpr std::uint32_t kFormatFrames = 16;
  // Most bits of a single-sync frame that may differ from dotting for it to
  // still be taken for the dotting a transmission ends with: Regular LTR's
  // 31 bits, and the 58 or 59 of the others.
  static constexpr int kDottingMissesRegular = 3;
  static constexpr int kDottingMissesLong = 5;

  // One bit pushed; `still`: from a still line, which ends the grid (the
  // next transmission keeps no step with this one).
  void bitPushed(bool still);
  // A frame found by two syncs was handed over as `format`; `accepted`: its
  // checks passed; `onTheLine`: none of its bits came from a still line.
  void twoSyncs(FrameFormat format, bool accepted, bool onTheLine);
  // Whether a frame seen with a single sync may be taken as `format`, when
  // it is decided `ahead` bits from now.
  bool allowsSingleSync(FrameFormat format, std::uint64_t frameWord, std::uint32_t ahead = 0) const;
  // Nothing known any more: the user says another signal comes now.
  void forget() { *this = FrameEvidence{}; }

 private:
  bool gridFresh(std::uint32_t age) const;
  bool siteSends(FrameFormat format) const;

  bool gridKnown_ = false;
  std::uint32_t gridAge_ = 0;  // bits since the grid's last frame was handed over
  FrameFormat gridFormat_ = FrameFormat::regular;
  std::uint32_t twoSyncFrames_ = 0;
  // twoSyncFrames_ at each format's last good one (indexed by format); 0: never.
  std::array<std::uint32_t, 4> goodAt_{};
};

// Whether the bits of a frame of `format` are dotting, in either phase, but
// for at most `misses` of them.
bool nearDotting(std::uint64_t frameWord, FrameFormat format, int misses);

}  // namespace ltr
