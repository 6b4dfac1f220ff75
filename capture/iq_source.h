// Complex baseband from an SDR: a recording (iq:FILE, raw or SigMF), a pipe
// (iq:-), an rtl_tcp server (rtltcp:HOST:PORT) or a SoapySDR device
// (soapy:ARGS). Every kind hands out the same samples: complex float, full
// scale +-1, at sampleRate() around centreHz().
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace ltr {

using IqSample = std::complex<float>;

// What the settings owner fills from the SDR keys (0 / empty: not set).
struct IqSourceSettings {
  double centreHz = 0;    // a file's metadata or the device's tuning
  double sampleRate = 0;  // 0: the metadata's, else 2.4 Msps
  double gainDb = std::numeric_limits<double>::quiet_NaN();  // NaN: automatic
  double ppm = 0;         // correction the device is told (rtl_tcp, soapy)
  std::string format;     // "", "cu8", "cs8", "cs16", "cf32": a raw file's samples
  bool ppmFixed = false;  // `ppm` was given (TRACKIQPPM a number), even 0
  // A key whose value is no usable one: the source that needs it says this
  // as its open failure rather than guess.
  std::string centreError, rateError, formatError;
};

class IqSource {
 public:
  virtual ~IqSource() = default;
  // For messages and the status line, e.g. "rtltcp:127.0.0.1:1234 (connected)".
  virtual std::string describe() const = 0;
  // Why the source cannot be used ("iq:x.cu8: No such file or directory"), or empty.
  virtual std::string openFailure() const { return {}; }
  virtual double sampleRate() const = 0;
  virtual double centreHz() const = 0;
  // A recording: may be read as fast as it decodes (fast pace), and paced
  // by its own sample count at real pace. Pipes, servers and devices bring
  // their own clock.
  virtual bool isFile() const = 0;
  // Waits until at least one sample, the end, or stop(); returns how many
  // were written to `out` (0: the end, or stopped). A source that can come
  // back (a server) does not end when it goes away: it says so
  // (platformNotice), reconnects, and goes on.
  virtual std::size_t read(IqSample* out, std::size_t max) = 0;
  // Wakes a waiting read; any thread; idempotent.
  virtual void stop() {}
  // The device itself was told the ppm correction (rtl_tcp, soapy), so
  // what is left for the demodulation stage is the drift alone.
  virtual bool appliesCorrection() const { return false; }
  // Samples the source knows it lost (a server's gap, a device overflow).
  virtual std::uint64_t lostSamples() const { return 0; }
};

// True for the port values that name an IQ source.
bool isIqPortValue(const std::string& value);
// `value` is the whole port value ("iq:FILE", "iq:-", "rtltcp:HOST:PORT",
// "soapy:ARGS"). Never null: one that cannot be opened says why in
// openFailure() and reads nothing.
std::unique_ptr<IqSource> makeIqSource(const std::string& value, const IqSourceSettings& settings);

}  // namespace ltr
