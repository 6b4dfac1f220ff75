// Complex baseband of a whole site as a cheap SDR dongle captures it: every
// repeater an FM carrier at its own frequency, keyed only while it
// transmits, its control stream at the data's deviation and a voice tone
// while it carries a call; then what the dongle adds: thermal noise, a
// frequency error that drifts over the run (its sample clock runs off by
// the same ppm), IQ gain and phase imbalance and the DC spike at the centre.
// Pull-style, so a test can take the samples in memory block by block;
// deterministic for a given seed. Full scale is 1 on each of I and Q.
//
// Times: a repeater's stretches and voice spans are in the site's own
// time; `fileSeconds` maps them to the recording's time (its sample count
// over the nominal rate), which a dongle P ppm fast stretches by P ppm.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "tools/synth/synth.h"

namespace ltr {

// A voice tone on a repeater from `start` to `end` (site time).
struct VoiceSpan {
  double start = 0;
  double end = 0;
  double toneHz = 1000;
};

struct IqRepeater {
  double rfHz = 0;
  double levelDbfs = -20;              // the carrier's power against full scale
  std::vector<KeyedStretch> stretches;  // in time order, none overlapping
  std::vector<VoiceSpan> voice;         // in time order, none overlapping
  // Changes of its level against `levelDbfs` (site time), in time order: a
  // fade as the path to it changes.
  std::vector<GainPoint> fades;
};

// What the transmitters' modulation is.
struct IqModulation {
  double bitSeconds = 1.0 / kControlBitRate;
  double dataDeviationHz = 1000;  // peak, of the filtered NRZ
  double voiceDeviationHz = 3000;  // peak, of the tone
  int txFilterOrder = 2;
  double txFilterHz = 300;
  bool inverted = false;          // a 1 bit sent high (above the carrier)
  double rampSeconds = 0.001;     // carrier rise and fall at key-up and -down
};

// What the dongle is and adds. A positive `ppm` is a reference running
// fast: a carrier at F shows at F / (1 + ppm·1e-6) - centre, and the
// correction that cancels it is `ppm` itself, as rtl_sdr -p takes it.
struct IqReceiver {
  double sampleRate = 480000;
  double centreHz = 851e6;
  double ppm = 0;
  double driftPpm = 0;          // the change of the error over the whole run, linearly
  double cnDb = INFINITY;       // C/N of a carrier at `referenceDbfs` in `cnBandwidthHz`
  double referenceDbfs = -20;
  double cnBandwidthHz = 12500;
  double dcDbfs = -INFINITY;    // the DC spike's power against full scale
  double iqGainDb = 0;          // Q's gain against I's
  double iqPhaseDeg = 0;        // Q's departure from 90 degrees
  std::uint64_t seed = 1;
};

// A receiver's C/N for a carrier at `levelDbfs`.
double carrierToNoiseDb(const IqReceiver& rx, double levelDbfs);

class IqSiteSynth {
 public:
  // `seconds` of recording (its own time).
  IqSiteSynth(const IqReceiver& rx, const IqModulation& mod, std::vector<IqRepeater> repeaters,
              double seconds);
  ~IqSiteSynth();
  IqSiteSynth(const IqSiteSynth&) = delete;
  IqSiteSynth& operator=(const IqSiteSynth&) = delete;

  // Up to `n` of the next samples; fewer only at the end, 0 after it.
  std::size_t read(std::complex<float>* out, std::size_t n);
  std::uint64_t totalSamples() const { return total_; }

  // The recording's time of a site time, and back.
  double fileSeconds(double siteSeconds) const;
  double siteSeconds(double fileSeconds) const;
  // The dongle's error at a time of the recording, in ppm.
  double ppmAt(double fileSeconds) const;
  // Where repeater `r`'s unmodulated carrier shows in the recording, against the centre.
  double apparentOffsetHz(std::size_t r, double fileSeconds) const;

 private:
  struct Channel;
  void fill();

  IqReceiver rx_;
  IqModulation mod_;
  std::vector<IqRepeater> reps_;
  std::vector<Channel*> channels_;
  std::uint64_t total_ = 0;
  std::uint64_t made_ = 0;  // samples made so far
  int decimation_ = 1;      // samples per step of the modulation
  double stepRate_ = 0;
  std::uint64_t step_ = 0;
  double noiseSigma_ = 0;
  std::complex<float> dc_{0, 0};
  float iqGain_ = 1, iqSin_ = 0, iqCos_ = 1;
  SignalRandom noise_;
  std::vector<std::complex<float>> buf_;
  std::size_t bufPos_ = 0;
};

}  // namespace ltr
