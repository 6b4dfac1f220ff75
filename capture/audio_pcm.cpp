#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/audio_reader.h"
#include "console/stop_request.h"

namespace ltr {

namespace {

class PcmReader final : public AudioReader {
 public:
  PcmReader(int fd, double rate, std::string name) : fd_(fd), rate_(rate), name_(std::move(name)) {}

  double sampleRate() const override { return rate_; }
  const std::string& name() const override { return name_; }
  const std::string& error() const override { return error_; }

  std::size_t read(float* out, std::size_t n) override {
    if (ended_ || n == 0) return 0;
    bytes_.resize(n * 2);
    // An odd byte left from the last read begins this sample.
    std::size_t have = carry_ ? 1 : 0;
    if (carry_) bytes_[0] = carryByte_;
    while (have < 2) {  // at least one whole sample, or the end
      // A stalled writer must not keep a termination signal waiting.
      short revents = 0;
      if (!waitInputOrStop(fd_, kWaitSliceMs, revents)) {
        ended_ = true;
        return 0;
      }
      if (revents == 0) continue;
      const ssize_t got = ::read(fd_, bytes_.data() + have, bytes_.size() - have);
      if (got > 0) {
        have += static_cast<std::size_t>(got);
        continue;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got < 0) error_ = name_ + ": " + std::strerror(errno);
      ended_ = true;  // a half sample at the very end is dropped
      return 0;
    }
    const std::size_t samples = have / 2;
    carry_ = (have & 1) != 0;
    if (carry_) carryByte_ = bytes_[have - 1];
    for (std::size_t i = 0; i < samples; ++i) {
      const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes_[2 * i]) |
                                               static_cast<std::uint16_t>(bytes_[2 * i + 1] << 8));
      out[i] = static_cast<float>(v) * (1.0f / 32768.0f);
    }
    return samples;
  }

 private:
  static constexpr int kWaitSliceMs = 200;
  int fd_;
  double rate_;
  std::string name_;
  std::string error_;
  std::vector<unsigned char> bytes_;
  bool carry_ = false;
  unsigned char carryByte_ = 0;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<AudioReader> openPcmStream(int fd, double rate, const std::string& name,
                                           std::string& error) {
  if (fd < 0) {
    error = name + ": not open";
    return nullptr;
  }
  if (rate < kMinAudioRate || rate > kMaxAudioRate) {
    error = name + ": sample rate outside 8000 to 192000 Hz";
    return nullptr;
  }
  return std::make_unique<PcmReader>(fd, rate, name);
}

bool parseAudioRate(const char* text, double& rate, std::string& error) {
  if (!text || !*text) {
    rate = kDefaultAudioRate;
    return true;
  }
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < static_cast<long>(kMinAudioRate) ||
      v > static_cast<long>(kMaxAudioRate)) {
    error = std::string("TRACKAUDIORATE=") + text + ": not a sample rate from 8000 to 192000";
    return false;
  }
  rate = static_cast<double>(v);
  return true;
}

}  // namespace ltr
