// Data bits to frames. A frame is seen when its leading sync has gone by
// 68 bits ago; two syncs one frame length apart lock onto that format, a
// single sync is taken only when the classifier finds a format that fits.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "decode/bit_recovery.h"
#include "decode/classifier.h"
#include "decode/decoder_profile.h"
#include "decode/frame_evidence.h"
#include "decode/frame_format.h"

namespace ltr {

// Gets the frame word (burst bit i at word bit 62 - i) and the format's
// length; returns 0 when it accepted the burst.
using FrameHandler = std::function<int(std::uint64_t frameWord, int frameLength)>;

class Framer : public BitSink {
 public:
  static constexpr std::uint32_t bitsSinceFrameLimit = 96;
  static constexpr std::uint32_t bitsAfterDrop = 71;  // past every frame length

  Framer(const DecoderProfile& profile, FrameClassifier& classifier);

  void setHandler(FrameHandler handler) { handler_ = std::move(handler); }

  void pushBit(unsigned bit) override;
  void stillLine(bool still) override { still_ = still; }
  // The youngest sync in the history that has not reached the decision yet.
  StillPlan stillPlan(unsigned level, unsigned pending, int pendingCount) const override;

  int frameState() const { return frameState_; }
  int frameLength() const { return frameLength_; }
  // The tracker sets its site's format before decoding a frame.
  void setFrameLength(int length) { frameLength_ = length; }
  std::uint32_t bitsSinceFrame() const { return bitsSinceFrame_; }
  int badRun() const { return badRun_; }
  void resetToHunting() { frameState_ = 0; }
  // Hunting, and the frames before taken for another site's.
  void huntAfresh() {
    resetToHunting();
    evidence_.forget();
  }

  // Burst monitor: frames accepted since the summary last cleared it.
  std::uint32_t recentGoodFrames() const { return recentGoodFrames_; }
  void clearRecentGoodFrames() { recentGoodFrames_ = 0; }

  // Bits at ages 68 down to 5.
  std::uint64_t frameWord() const { return (bitHistoryLow_ >> 5) | (bitHistoryHigh_ << 59); }

 private:
  static constexpr int kDecisionAge = 76;  // of a leading sync's first bit
  struct SyncsInFlight {
    struct Sync {
      int first;  // age of its first bit; negative: it ends in the still line
      int fill;   // bits to its decision
    };
    Sync found[kDecisionAge + kSyncBits] = {};
    int count = 0;
    int need = -1;  // still bits their frames may still hold
  };
  void syncsInFlight(std::uint64_t high, std::uint64_t low, unsigned level, int pendingCount,
                     SyncsInFlight& out) const;
  int lengthInFlight(int pushedAge, int otherwise) const;
  bool trailingSyncMatches(FrameFormat format) const { return trailingSyncIn(bitHistoryLow_, format); }
  static bool trailingSyncIn(std::uint64_t low, FrameFormat format);
  int handsOverAfter(std::uint64_t high, std::uint64_t low, int pendingCount, int fillBits, unsigned level) const;
  bool leadingSyncPresent() const;
  bool examineFrame();
  bool search();
  bool fallBack();
  bool handOver();
  bool singleSyncTakes(FrameFormat format) const {
    return evidence_.allowsSingleSync(format, frameWord());
  }

  std::array<FallbackOrder, 4> fallback_;
  bool countsRecentGoodFrames_;
  FrameClassifier& classifier_;
  FrameHandler handler_;
  std::uint64_t bitHistoryHigh_ = 0;  // ages 64-127
  std::uint64_t bitHistoryLow_ = 0;   // ages 0-63
  int frameState_ = 0;
  int frameLength_ = kRegularLength;
  std::uint32_t bitsSinceFrame_ = 0;
  int badRun_ = 0;
  std::uint32_t recentGoodFrames_ = 0;
  // The youngest bits that came from a still line, and whether the next do.
  int stillBits_ = 0;
  bool still_ = false;
  FrameEvidence evidence_;
  bool twoSyncs_ = false;  // the frame being handed over was found by two syncs
};

}  // namespace ltr
