// The whole decoding chain of one program: EdgeSamples in, checked bursts
// out to the program's handler. Every frame the framer hands over is checked
// here, once, with the program's profile; the handler gets the one
// CheckedBurst record and the framer the answer formed from its verdict.
// One instance per program; tests build fresh ones.
#pragma once

#include <cstdint>
#include <functional>

#include "capture/edge_ring.h"
#include "decode/bit_recovery.h"
#include "decode/burst_checkers.h"
#include "decode/checked_burst.h"
#include "decode/classifier.h"
#include "decode/decoder_profile.h"
#include "decode/framer.h"
#include "decode/ltr_burst.h"
#include "decode/multinet_learning.h"

namespace ltr {

// Gets every checked burst, good or not.
using BurstHandler = std::function<void(const CheckedBurst& burst)>;
// Asked before the check with the framer's frame length; returns the length
// to check the frame as. A different answer is written to the framer, where
// it stays until the framer itself changes it.
using FormatChooser = std::function<int(int frameLength)>;

class Decoder {
 public:
  explicit Decoder(const DecoderProfile& profile);
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  const DecoderProfile& profile() const { return profile_; }
  void setBurstHandler(BurstHandler handler, FormatChooser chooser = {}) {
    handler_ = std::move(handler);
    chooser_ = std::move(chooser);
  }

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

  // A line still since the last edge (the ring drained): the still time,
  // in counts past that edge, at which the frame in flight is decided
  // (-1: nothing in flight), and the deciding itself once it has come.
  std::int64_t settleAfter() { return bits_.settleAfter(); }
  bool settle(std::uint32_t stillCounts) { return bits_.settle(stillCounts); }

  // Every burst this decoder hands on carries it.
  void setRfHz(double hz) { checked_.rfHz = hz; }
  double rfHz() const { return checked_.rfHz; }

  bool slicerInvert() const { return bits_.slicerInvert(); }
  void setSlicerInvert(bool invert) { bits_.setSlicerInvert(invert); }

  int frameState() const { return framer_.frameState(); }
  int frameLength() const { return framer_.frameLength(); }
  void setFrameLength(int length) {
    framer_.setFrameLength(length);
    bits_.replan();
  }
  void resetToHunting() {
    framer_.resetToHunting();
    bits_.replan();
  }
  // The user's key in the burst monitor: hunting, with nothing kept of what
  // the frames before showed of the site (the receiver may be on another).
  void huntAfresh() {
    framer_.huntAfresh();
    bits_.replan();
  }
  int badRun() const { return framer_.badRun(); }
  std::uint32_t recentGoodFrames() const { return framer_.recentGoodFrames(); }
  void clearRecentGoodFrames() { framer_.clearRecentGoodFrames(); }

  std::uint64_t dataXor() const { return learning_.dataXor; }
  std::uint8_t crcXor() const { return learning_.crcXor; }
  void clearMultiNetXors() { learning_.clearXors(); }
  MultiNetLearning& learning() { return learning_; }

  FrameClassifier& classifier() { return classifier_; }
  Framer& framer() { return framer_; }
  LtrBurst& burst() { return checked_.burst; }

  // Checks a frame as the format of the given length into the one record: the
  // checkers, then for Multi-Net the acceptance step; the verdict and the
  // framer's answer with it.
  const CheckedBurst& checkFrame(std::uint64_t frameWord, int frameLength);

 private:
  // The framer's hand-over: choose the format, check, hand on, answer.
  int onFrame(std::uint64_t frameWord, int frameLength);

  const DecoderProfile profile_;  // a copy: callers may pass a temporary
  MultiNetLearning learning_;
  FrameClassifier classifier_;
  BurstCheckers checkers_;
  Framer framer_;
  BitRecovery bits_;
  CheckedBurst checked_;
  BurstHandler handler_;
  FormatChooser chooser_;
  std::uint32_t drainOverruns_ = 0;
};

// For a main loop whose ring is drained, at `nowCounts` on the platform
// clock: decides the frame in flight once the line has been still long
// enough. Returns the counts at which to look again, 0 when nothing waits.
std::uint64_t settleStillLine(Decoder& decoder, const EdgeRing& ring, std::uint64_t nowCounts);

}  // namespace ltr
