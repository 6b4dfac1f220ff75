// The raw sample forms of IQ recordings and pipes, each one complex sample
// of I then Q:
//   cu8   2 bytes  unsigned 8 bit, 127.5 is zero (what an RTL2832 delivers)
//   cs8   2 bytes  signed 8 bit
//   cs16  4 bytes  signed 16 bit, little-endian
//   cf32  8 bytes  IEEE float, little-endian, full scale +-1
// and the reader that turns a descriptor's bytes into complex float.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/iq_source.h"

namespace ltr {

enum class IqFormat { cu8, cs8, cs16, cf32 };

// "cu8", "cs8", "cs16", "cf32" (any case); nothing for another word.
std::optional<IqFormat> iqFormatFromName(const std::string& name);
const char* iqFormatName(IqFormat f);
std::size_t iqSampleBytes(IqFormat f);
// The format a file's name says (.cu8 .cs8 .cs16 .cf32, .cfile), if any.
std::optional<IqFormat> iqFormatFromExtension(const std::string& path);

// `n` whole samples from `in`. A cf32 value that is no number (NaN,
// infinite) becomes 0 and is counted in `nonFinite`.
void convertIqSamples(IqFormat f, const unsigned char* in, std::size_t n, IqSample* out,
                      std::uint64_t& nonFinite);

// An eventfd that ends a reader's waits from any thread.
class IqWake {
 public:
  IqWake();
  ~IqWake();
  IqWake(const IqWake&) = delete;
  IqWake& operator=(const IqWake&) = delete;
  void wake();
  bool woken() const { return woken_.load(); }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::atomic<bool> woken_{false};
};

// Samples from a descriptor it does not own (a file, standard input, a
// socket). Waits for input beside the wake and the program's stop request;
// a sample split across reads is put together, a partial one at the end is
// dropped. `limitBytes` stops it there (a recording's useful part).
class IqByteReader {
 public:
  IqByteReader(int fd, IqFormat format, const IqWake& wake,
               std::uint64_t limitBytes = UINT64_MAX);
  // Up to `max` samples, at least one; 0 at the end, on an error (error()
  // says it) or when woken.
  std::size_t read(IqSample* out, std::size_t max);
  bool ended() const { return ended_; }
  const std::string& error() const { return error_; }
  // A live peer silent this long has ended too (error() says so); 0: wait.
  void setIdleLimit(int ms) { idleLimitMs_ = ms; }
  std::uint64_t nonFinite() const { return nonFinite_; }
  std::uint64_t samplesRead() const { return samples_; }

 private:
  // Waits until the descriptor has input; false when woken or stopped, or
  // past the idle limit (error() set).
  bool waitReadable();

  int fd_;
  IqFormat format_;
  std::size_t sampleBytes_;
  const IqWake& wake_;
  std::uint64_t left_;
  std::vector<unsigned char> bytes_;
  std::size_t carried_ = 0;  // bytes of a sample begun by the last read
  bool ended_ = false;
  std::string error_;
  std::uint64_t nonFinite_ = 0;
  std::uint64_t samples_ = 0;
  int idleLimitMs_ = 0;
};

}  // namespace ltr
