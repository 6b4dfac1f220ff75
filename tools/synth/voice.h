// Speech-like audio for test signals: a glottal pulse train with a wandering
// pitch, shaped by two moving formants, broken into syllables and pauses,
// then through a transmitter's voice path: high-passed at 300 Hz (room for
// the sub-audible data), its peaks held by the deviation limiter, and
// low-passed at 3 kHz by the splatter filter after it, so that the voice
// on the air is the same at any sample rate. Unit rms over the long run.
#pragma once

#include <cstdint>

#include "tools/synth/synth.h"
#include "slicer/filter.h"

namespace ltr {

class VoiceSynth {
 public:
  VoiceSynth(double sampleRate, std::uint64_t seed);
  float next();

 private:
  float raw();
  float onAir(float microphone);
  void newSyllable();

  double rate_;
  SignalRandom rng_;
  double pitchHz_ = 140;
  double pitchTarget_ = 140;
  double phase_ = 0;
  long syllableLeft_ = 0;
  bool voiced_ = true;
  double envelope_ = 0;
  float f1Gain_ = 1, f2Gain_ = 1;
  struct Resonator {
    float a1 = 0, a2 = 0, g = 0, y1 = 0, y2 = 0;
    void tune(double fs, double f, double bw);
    float step(float x) {
      const float y = g * x - a1 * y1 - a2 * y2;
      y2 = y1;
      y1 = y;
      return y;
    }
  } f1_, f2_;
  // The 300 Hz high-pass, a section at a time.
  struct Section {
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;
    float step(float x) {
      const float y = b0 * x + s1;
      s1 = b1 * x - a1 * y + s2;
      s2 = b2 * x - a2 * y;
      return y;
    }
  } hp_[2];
  Biquad lp_[2];
  float scale_ = 1;     // the microphone's level: unit rms before the limiter
  float limit_ = 0;     // the limiter's clip level, 0 while calibrating
  float outScale_ = 1;  // unit rms on the air
};

}  // namespace ltr
