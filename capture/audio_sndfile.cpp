#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "capture/audio_reader.h"
#include "capture/platform_notice.h"

namespace ltr {

namespace {

SNDFILE* openForReading(const std::string& path, SF_INFO& info) {
  info = SF_INFO{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  // Floating-point files keep their scale; integer ones come as +-1.
  if (f) sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  return f;
}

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
    if (n == 0) return 0;
    if (filler_ == 0) {
      const sf_count_t got = readFrames(file_, out, n);
      if (got > 0) return delivered(out, static_cast<std::size_t>(got));
      if (!resync()) return finish();
    }
    // The damaged stretch keeps its length, so that every later edge keeps
    // its time; it holds the last good sample rather than step to silence.
    const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(filler_, n));
    std::fill(out, out + k, last_);
    filler_ -= k;
    position_ += k;
    return k;
  }

 private:
  // Tries in steps of 4096 samples for the first second after the damage,
  // then a quarter of a second, and gives up after this many tries.
  static constexpr int kMaxResyncTries = 2000;

  sf_count_t readFrames(SNDFILE* f, float* out, std::size_t n) {
    if (info_.channels == 1) return sf_readf_float(f, out, static_cast<sf_count_t>(n));
    const auto ch = static_cast<std::size_t>(info_.channels);
    if (interleaved_.size() < n * ch) interleaved_.resize(n * ch);
    const sf_count_t got = sf_readf_float(f, interleaved_.data(), static_cast<sf_count_t>(n));
    for (sf_count_t i = 0; i < got; ++i) out[i] = interleaved_[static_cast<std::size_t>(i) * ch];
    return got;
  }

  std::size_t delivered(const float* out, std::size_t got) {
    position_ += got;
    last_ = out[got - 1];
    return got;
  }

  // The file ended before the frames its header promised: say where, and
  // carry on at the first place past it that the library decodes again
  // (a fresh handle: a decoder that lost its way cannot seek).
  bool resync() {
    if (info_.frames == SF_COUNT_MAX) return false;  // a stream of unknown length
    const auto promised = static_cast<std::uint64_t>(std::max<sf_count_t>(info_.frames, 0));
    if (position_ >= promised) return false;
    platformNotice(name_ + ": damaged at sample " + std::to_string(position_));
    if (!info_.seekable) return false;
    const std::uint64_t oneSecond = static_cast<std::uint64_t>(info_.samplerate);
    std::uint64_t at = position_;
    float probe[64];
    for (int tries = 0; tries < kMaxResyncTries; ++tries) {
      at += at - position_ < oneSecond ? 4096 : std::max<std::uint64_t>(oneSecond / 4, 4096);
      if (at >= promised) return false;
      SF_INFO info;
      SNDFILE* f = openForReading(name_, info);
      if (!f) return false;
      const auto where = static_cast<sf_count_t>(at);
      if (sf_seek(f, where, SEEK_SET) == where && readFrames(f, probe, 64) > 0 &&
          sf_seek(f, where, SEEK_SET) == where) {
        sf_close(file_);
        file_ = f;
        filler_ = at - position_;
        platformNotice(name_ + ": decoding resumed at sample " + std::to_string(at));
        return true;
      }
      sf_close(f);
    }
    return false;
  }

  std::size_t finish() {
    // A decoder error is worth a message; a file that simply ends is not.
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
  std::uint64_t position_ = 0;  // samples delivered, filler included
  std::uint64_t filler_ = 0;    // still to deliver for a damaged stretch
  float last_ = 0;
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
