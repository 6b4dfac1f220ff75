// The stage between an SDR's complex baseband and the software slicers:
// every channel of the plan is taken out of the band, FM-demodulated to
// discriminator audio and sliced, each with a slicer of its own; the
// frequency error of the receiver is estimated from the carriers heard.
// Knows nothing of ports or files: samples in, edges and voice out.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "slicer/slicer.h"

namespace ltr {

struct SiteDemodSettings {
  double inputRate = 2.4e6;   // complex samples a second
  double centreHz = 0;        // the band's centre as the receiver is tuned
  std::vector<double> channelHz;  // RF frequencies of the channels
  bool fixedError = false;    // true: use `ppm` as it is, estimate nothing
  double ppm = 0;             // the receiver's error (fixed, or the start value)
  SlicerTuning slicer;        // every channel's slicer
};

class SiteDemodSink {
 public:
  virtual ~SiteDemodSink() = default;
  // A change of channel `channel`'s sliced line; counts never decrease per channel.
  virtual void edge(std::size_t channel, bool level, std::uint64_t counts) = 0;
  // Voice of a channel asked for by setVoiceChannels.
  virtual void voice(std::size_t /*channel*/, const float* /*samples*/, std::size_t /*n*/,
                     std::uint64_t /*counts*/) {}
};

// Discriminator audio is in units of 5 kHz deviation (a receiver's full
// scale), at channelRate(); timer counts come from the IQ sample count, one
// clock for every channel.
class SiteDemodulator {
 public:
  SiteDemodulator(const SiteDemodSettings& settings, SiteDemodSink& sink);
  ~SiteDemodulator();
  SiteDemodulator(const SiteDemodulator&) = delete;
  SiteDemodulator& operator=(const SiteDemodulator&) = delete;

  void process(const std::complex<float>* samples, std::size_t n);
  // End of the samples: every slicer passes on what it still holds.
  void finish();

  std::size_t channelCount() const;
  // Why channel `i` is not decoded (outside the captured band), or empty.
  const std::string& refusal(std::size_t channel) const;
  // The band's centre falls within the channel: the DC removal takes its
  // carrier's mean with the receiver's spike (empty when it does not).
  const std::string& note(std::size_t channel) const;
  // The receiver's error in ppm (positive: its clock runs fast, so carriers
  // appear low, as rtl_sdr's -p counts it); false until estimated.
  bool frequencyError(double& ppm) const;
  // Channel `i`'s power over the noise its filters pass (dB, about 25 kHz
  // of it), over the last few ms.
  double levelDb(std::size_t channel) const;

  // Voice of the channels whose bit is set goes to the sink's voice().
  void setVoiceChannels(std::uint64_t mask);
  static constexpr double kVoiceRate = 8000.0;
  double channelRate() const;

  std::uint64_t samplesSoFar() const { return samples_; }
  // Timer counts at the end of the samples taken so far.
  std::uint64_t countsSoFar() const;
  // Timer counts before which every channel's edges have been passed on.
  std::uint64_t passedCounts() const;

 private:
  struct Channel;
  void runChunk(std::complex<float>* x, std::size_t n);
  void trackCentre(Channel& c, const float* audio, std::size_t n);
  void tune(Channel& c);
  bool offCentre(const Channel& c) const;

  SiteDemodSettings settings_;
  SiteDemodSink& sink_;
  struct State;
  std::unique_ptr<State> state_;
  std::uint64_t samples_ = 0;
};

}  // namespace ltr
