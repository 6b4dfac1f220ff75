// The whole decoding chain of one program: EdgeSamples in, frames out to
// the program's handler, with the checkers and the one LtrBurst record the
// handler fills. One instance per program; tests build fresh ones.
#pragma once

#include <cstdint>

#include "capture/edge_ring.h"
#include "decode/bit_recovery.h"
#include "decode/burst_checkers.h"
#include "decode/classifier.h"
#include "decode/decoder_profile.h"
#include "decode/framer.h"
#include "decode/ltr_burst.h"
#include "decode/multinet_learning.h"

namespace ltr {

class Decoder {
 public:
  explicit Decoder(const DecoderProfile& profile);
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  const DecoderProfile& profile() const { return profile_; }
  void setFrameHandler(FrameHandler handler) { framer_.setHandler(std::move(handler)); }

  // One EdgeSample through bit recovery and the framer.
  void drainOne(EdgeSample word) { bits_.drainOne(word); }
  // One main-loop turn: at most the profile's drainPerPass samples; returns how many.
  std::uint32_t drain(const EdgeRing& ring, std::uint32_t& readIndex);
  // The same from any source with empty() and take().
  template <class Source>
  std::uint32_t drainFrom(Source& source) {
    std::uint32_t taken = 0;
    while (taken < profile_.drainPerPass && !source.empty()) {
      bits_.drainOne(source.take());
      ++taken;
    }
    if (profile_.countsDrainOverruns && taken == profile_.drainPerPass && !source.empty())
      ++drainOverruns_;
    return taken;
  }
  std::uint32_t drainOverruns() const { return drainOverruns_; }

  bool slicerInvert() const { return bits_.slicerInvert(); }
  void setSlicerInvert(bool invert) { bits_.setSlicerInvert(invert); }

  int frameState() const { return framer_.frameState(); }
  int frameLength() const { return framer_.frameLength(); }
  void setFrameLength(int length) { framer_.setFrameLength(length); }
  void resetToHunting() { framer_.resetToHunting(); }
  int badRun() const { return framer_.badRun(); }
  std::uint32_t recentGoodFrames() const { return framer_.recentGoodFrames(); }
  void clearRecentGoodFrames() { framer_.clearRecentGoodFrames(); }

  std::uint64_t dataXor() const { return learning_.dataXor; }
  std::uint8_t crcXor() const { return learning_.crcXor; }
  void clearMultiNetXors() { learning_.clearXors(); }
  MultiNetLearning& learning() { return learning_; }

  BurstCheckers& checkers() { return checkers_; }
  FrameClassifier& classifier() { return classifier_; }
  Framer& framer() { return framer_; }
  LtrBurst& burst() { return burst_; }

  // Checks a handed-over frame as the given format into burst(): the
  // checkers, then for Multi-Net the acceptance step. True when good
  // (crcError and parityError both 0).
  bool checkFrame(std::uint64_t frameWord, int frameLength);

 private:
  const DecoderProfile profile_;  // a copy: callers may pass a temporary
  MultiNetLearning learning_;
  FrameClassifier classifier_;
  BurstCheckers checkers_;
  Framer framer_;
  BitRecovery bits_;
  LtrBurst burst_;
  std::uint32_t drainOverruns_ = 0;
};

}  // namespace ltr
