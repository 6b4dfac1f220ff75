// Discriminator audio sources: a sound file through libsndfile (any of its
// formats, the first channel of several) or raw signed 16-bit little-endian
// mono PCM from a descriptor (standard input of a pipeline). Both deliver
// float samples scaled to +-1.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace ltr {

constexpr double kMinAudioRate = 8000.0;
constexpr double kMaxAudioRate = 192000.0;
constexpr double kDefaultAudioRate = 48000.0;

class AudioReader {
 public:
  virtual ~AudioReader() = default;
  virtual double sampleRate() const = 0;
  // Up to n samples into out; 0 only at the end of the input (or on a read
  // error, which error() then names).
  virtual std::size_t read(float* out, std::size_t n) = 0;
  // What the input is called in messages ("radio.flac", "standard input").
  virtual const std::string& name() const = 0;
  // Empty unless reading stopped on an error.
  virtual const std::string& error() const = 0;
};

// Null with `error` set ("NAME: reason") when the file cannot be used.
std::unique_ptr<AudioReader> openAudioFile(const std::string& path, std::string& error);
// Takes over nothing: the descriptor stays open after the reader is gone.
std::unique_ptr<AudioReader> openPcmStream(int fd, double rate, const std::string& name,
                                           std::string& error);

// TRACKAUDIORATE: unset or empty gives the default; anything but a whole
// number of samples a second within the supported range is an error.
bool parseAudioRate(const char* text, double& rate, std::string& error);

}  // namespace ltr
