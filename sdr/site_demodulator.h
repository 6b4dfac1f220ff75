// The stage between an SDR's complex baseband and the software slicers:
// every channel of the plan is taken out of the band, FM-demodulated to
// discriminator audio and sliced, each with a slicer of its own; the
// frequency error of the receiver is estimated from the carriers heard.
// Knows nothing of ports or files: samples in, edges and voice out.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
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

class SiteDemodulator;  // defined in sdr/site_demodulator.cpp

}  // namespace ltr
