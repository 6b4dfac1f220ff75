// Raw PCM to a file, or to a FIFO another program reads: opened without
// waiting for a reader, written without blocking, and opened again when the
// reader goes away.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scanner/voice_device.h"

namespace ltr {

namespace {

constexpr int kPollMs = 100;

class FileVoiceDevice final : public VoiceDevice {
 public:
  explicit FileVoiceDevice(std::string path) : path_(std::move(path)) {}
  ~FileVoiceDevice() override { close(); }

  std::string describe() const override { return path_; }

  Opened open(std::string& why) override {
    close();
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd_ >= 0) return Opened::yes;
    if (errno == ENXIO) return Opened::notYet;  // a FIFO nobody has opened for reading
    why = path_ + ": " + std::strerror(errno);
    return Opened::failed;
  }

  bool write(const std::int16_t* samples, std::size_t n, const std::atomic<bool>& abandon,
             std::string& why) override {
    const auto* p = reinterpret_cast<const char*>(samples);
    std::size_t left = n * sizeof *samples;
    while (left > 0) {
      if (abandon.load(std::memory_order_acquire)) return false;
      const ssize_t w = ::write(fd_, p, left);
      if (w > 0) {
        p += w;
        left -= static_cast<std::size_t>(w);
        continue;
      }
      if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd f{fd_, POLLOUT, 0};
        ::poll(&f, 1, kPollMs);
        continue;
      }
      // EPIPE: the reader went away (SIGPIPE is blocked on this thread).
      why = path_ + ": " + (w < 0 ? std::strerror(errno) : "nothing written");
      return false;
    }
    return true;
  }

  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<VoiceDevice> makeFileVoiceDevice(const std::string& path) {
  return std::make_unique<FileVoiceDevice>(path);
}

std::unique_ptr<VoiceDevice> makeVoiceDevice(const VoiceSettings& s) {
  switch (s.output) {
    case VoiceSettings::Output::none: return nullptr;
    case VoiceSettings::Output::alsa: return makeAlsaVoiceDevice(s.device, s.rate);
    case VoiceSettings::Output::file: return makeFileVoiceDevice(s.path);
  }
  return nullptr;
}

}  // namespace ltr
