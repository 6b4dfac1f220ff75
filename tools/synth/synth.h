// Discriminator audio as a receiver would deliver it: the control stream as
// filtered NRZ at about 298 bit/s, with the impairments a real site and
// receiver add: white noise at a given Eb/N0, voice above 300 Hz, DC offset
// (tuning error), clock error, timing jitter, level steps and fades, and
// either polarity. Deterministic for a given seed.
//
// Levels: the data is +-A before the transmit filter (A = amplitude);
// Eb = A^2 * Tb, noise of N0/2 per unit bandwidth on the audio, voice and
// DC relative to A. A 1 bit is sent low in normal polarity, the sense that
// TRACKSLICERMODE=NORMAL decodes.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "slicer/timer_rate.h"

namespace ltr {


struct GainPoint {
  double atSeconds;
  double gainDb;
  double rampSeconds;  // 0: a step; else a linear fade in dB over this time
};

// A talker's tone: a sine in place of speech over one call, at a pitch its
// ID gives (talkerToneHz), so a recording of the call can be told from
// another's.
struct ToneSpan {
  double startSeconds, endSeconds, hz;
};
// 400 to 2700 Hz in steps of 50, by the ID modulo 47.
inline double talkerToneHz(unsigned id) { return 400.0 + 50.0 * static_cast<double>(id % 47); }

struct Impairments {
  double ebN0Db = INFINITY;   // INFINITY: no noise
  double voiceDb = -INFINITY; // voice rms relative to A; -INFINITY: none
  double dcOffset = 0.0;      // in units of A
  double clockPpm = 0.0;      // positive: the site's clock runs fast
  // The site's bit rate before the clock error: real transmitters are at
  // 300 bit/s nominal, the receiver's timer is centred a little below.
  double bitRate = kControlBitRate;
  // The transmitter's own low-pass (Butterworth): order 1 to 8, cut-off in Hz.
  int txFilterOrder = 2;
  double txFilterHz = 300.0;
  double jitterUs = 0.0;      // rms, every transition on its own
  bool inverted = false;
  std::vector<GainPoint> gain;  // in time order
  std::uint64_t seed = 1;
  // Eb/N0 of the receiver's noise while no transmitter is keyed (the loud
  // hiss of an open squelch); NAN: the same noise throughout. When set,
  // voice is heard only while a transmitter is keyed.
  double unkeyedEbN0Db = NAN;
  // Talkers' tones, by start, each at `toneDb` against the data's level.
  std::vector<ToneSpan> tones;
  double toneDb = -6.0;
};

// A stretch of keyed transmitter: from `startSeconds` the carrier sits
// unmodulated at `leadLevel` (+1 the level of a 1 bit, -1 of a 0 bit, 0 the
// centre) for `leadSeconds`, then the bits follow back to back. `dcOffset`
// (in units of A) and `gainDb` (on its noise too) hold while it is keyed:
// the step a receiver sees when this transmitter comes up.
struct KeyedStretch {
  double startSeconds;
  std::vector<std::uint8_t> bits;
  double leadSeconds = 0;
  double leadLevel = 0;
  double dcOffset = 0;
  double gainDb = 0;
};

class AudioSynth {
 public:
  AudioSynth(double sampleRate, double amplitude, const Impairments& imp);

  // Renders `seconds` of audio, the stretches in time order, in blocks.
  // Samples are clipped to +-1 as a sound card would.
  void render(const std::vector<KeyedStretch>& stretches, double seconds,
              const std::function<void(const float*, std::size_t)>& sink);

  // Seconds one bit lasts with the clock error applied.
  double bitSeconds() const { return bitSeconds_; }

 private:
  double sampleRate_;
  double amplitude_;
  Impairments imp_;
  double bitSeconds_;
  double noiseSigma_;
  double unkeyedSigma_;
};

// Pseudo-random numbers for signals: fixed seed, same on every platform.
class SignalRandom {
 public:
  explicit SignalRandom(std::uint64_t seed);
  std::uint64_t next();
  double uniform();  // [0, 1)
  double gaussian();

 private:
  std::uint64_t s_[4];
  bool haveSpare_ = false;
  double spare_ = 0;
};

}  // namespace ltr
