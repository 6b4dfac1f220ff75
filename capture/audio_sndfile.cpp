#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/audio_reader.h"

namespace ltr {

namespace {

class SndfileReader final : public AudioReader {
 public:
  SndfileReader(SNDFILE* f, int fd, const SF_INFO& info, std::string name)
      : file_(f), fd_(fd), info_(info), name_(std::move(name)) {}
  ~SndfileReader() override {
    sf_close(file_);
    ::close(fd_);
  }

  double sampleRate() const override { return info_.samplerate; }
  const std::string& name() const override { return name_; }
  const std::string& error() const override { return error_; }

  std::size_t read(float* out, std::size_t n) override {
    if (info_.channels == 1) return finish(sf_readf_float(file_, out, static_cast<sf_count_t>(n)));
    const auto ch = static_cast<std::size_t>(info_.channels);
    if (interleaved_.size() < n * ch) interleaved_.resize(n * ch);
    const sf_count_t got = sf_readf_float(file_, interleaved_.data(), static_cast<sf_count_t>(n));
    for (sf_count_t i = 0; i < got; ++i) out[i] = interleaved_[static_cast<std::size_t>(i) * ch];
    return finish(got);
  }

 private:
  std::size_t finish(sf_count_t got) {
    if (got > 0) return static_cast<std::size_t>(got);
    // A short or truncated file simply ends; only a real decoder error is
    // worth a message.
    if (sf_error(file_) != SF_ERR_NO_ERROR && error_.empty())
      error_ = name_ + ": " + sf_strerror(file_);
    return 0;
  }

  SNDFILE* file_;
  int fd_;
  SF_INFO info_;
  std::string name_;
  std::string error_;
  std::vector<float> interleaved_;
};

}  // namespace

std::unique_ptr<AudioReader> openAudioFile(const std::string& path, std::string& error) {
  // Opened here, so a missing or unreadable file gets the system's own reason.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  SF_INFO info{};
  // The descriptor stays ours either way: closed here or by the reader.
  SNDFILE* f = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
  if (!f) {
    ::close(fd);
    error = path + ": " + sf_strerror(nullptr);
    return nullptr;
  }
  auto reject = [&](const std::string& why) {
    sf_close(f);
    ::close(fd);
    error = path + ": " + why;
    return nullptr;
  };
  if (info.channels < 1) return reject("no audio channels");
  if (info.samplerate < kMinAudioRate || info.samplerate > kMaxAudioRate) {
    char why[96];
    std::snprintf(why, sizeof why, "sample rate %d Hz is outside %.0f to %.0f Hz", info.samplerate,
                  kMinAudioRate, kMaxAudioRate);
    return reject(why);
  }
  if (info.frames == 0) return reject("contains no audio");
  // Floating-point files keep their scale; integer ones come as +-1.
  sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  return std::make_unique<SndfileReader>(f, fd, info, path);
}

}  // namespace ltr
