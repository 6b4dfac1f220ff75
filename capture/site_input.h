// Every channel of a site at once: one edge ring per channel, each filled
// from that channel's own software slicer, in timer counts of one clock
// (the IQ stream's sample count, as the audio's is for audio:). The
// programs decode each ring with a decoder of its own and tag every burst
// with its channel's RF frequency.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_settings.h"
#include "capture/edge_ring.h"

namespace ltr {

// Voice of the channels asked for (de-emphasised, the data below 300 Hz
// removed), mono float at voiceRate(); called on the input's thread.
class ChannelVoiceSink {
 public:
  virtual ~ChannelVoiceSink() = default;
  // `counts`: timer counts of the first sample.
  virtual void voice(std::size_t channel, const float* samples, std::size_t n, std::uint64_t counts) = 0;
};

class SiteInput {
 public:
  virtual ~SiteInput() = default;
  virtual std::string describe() const = 0;
  virtual std::string openFailure() const { return {}; }

  virtual std::size_t channelCount() const = 0;
  virtual double channelHz(std::size_t channel) const = 0;
  // Why a channel gives no edges (outside the captured band), or empty.
  virtual std::string channelProblem(std::size_t /*channel*/) const { return {}; }
  // Single writer (the input), single reader (the program's main loop).
  virtual const EdgeRing& ring(std::size_t channel) const = 0;

  // The receiver's frequency error as estimated from the carriers heard
  // (or the fixed setting); false until there is one.
  virtual bool frequencyError(double& ppm) const = 0;

  // Fast pace, main loop's thread: peekNext gives the counts at the end of
  // the next block (false once exhausted), deliverNext decodes it into the
  // rings. Real pace: start() runs a thread of its own that paces a file by
  // its sample count; stop() joins it.
  virtual bool isFileInput() const = 0;
  virtual bool peekNext(std::uint64_t& counts) = 0;
  virtual void deliverNext() = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  // Real pace: counts up to which every channel's edges have been stored.
  virtual std::uint64_t heardUntil(std::uint64_t now) const = 0;
  virtual bool ended() const = 0;

  // Which channels' voice is demodulated (a bit per channel; 0: none) and
  // where it goes (null: nowhere). Main loop; takes effect at the next block.
  virtual void setVoiceChannels(std::uint64_t mask) = 0;
  virtual void setVoiceSink(ChannelVoiceSink* sink) = 0;
  virtual double voiceRate() const = 0;
};

// The site input behind an IQ port value (isIqPortValue), decoding the
// channels at `channelHz`. Never null: one that cannot be opened says why in
// openFailure() and is at its end.
std::unique_ptr<SiteInput> makeIqSiteInput(const std::string& value, const CaptureSettings& settings,
                                           const std::vector<double>& channelHz);

}  // namespace ltr
