#include "recording/sound_input.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "capture/audio_reader.h"
#include "slicer/timer_rate.h"

namespace ltr {

namespace {

constexpr std::uint64_t kTps = kTimerCountsPerSecond;
// How far a file may run ahead of the clock.
constexpr std::uint64_t kLeadCounts = kTps / 2;

class FileSound final : public SoundInput {
 public:
  FileSound(std::string name, Clock clock, std::unique_ptr<AudioReader> reader)
      : SoundInput(std::move(name), std::move(clock)), reader_(std::move(reader)) {}
  ~FileSound() override { stop(); }
  double sampleRate() const override { return reader_->sampleRate(); }

 protected:
  std::size_t read(float* out, std::size_t n) override { return reader_->read(out, n); }
  bool paced() const override { return true; }
  std::string failure() const override { return reader_->error(); }

 private:
  std::unique_ptr<AudioReader> reader_;
};

// Raw signed 16-bit little-endian mono from standard input, as it comes.
class PipeSound final : public SoundInput {
 public:
  PipeSound(Clock clock, double rate) : SoundInput("standard input", std::move(clock)), rate_(rate) {}
  ~PipeSound() override { stop(); }
  double sampleRate() const override { return rate_; }

 protected:
  std::size_t read(float* out, std::size_t n) override {
    raw_.resize(n * 2);
    for (;;) {
      if (stopping()) return 0;
      pollfd p{STDIN_FILENO, POLLIN, 0};
      const int ready = ::poll(&p, 1, 100);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) continue;
      const ssize_t got = ::read(STDIN_FILENO, raw_.data() + carry_, raw_.size() - carry_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error_ = std::string("standard input: ") + std::strerror(errno);
        return 0;
      }
      if (got == 0) return 0;
      const std::size_t bytes = carry_ + static_cast<std::size_t>(got);
      const std::size_t samples = bytes / 2;
      for (std::size_t i = 0; i < samples; ++i) {
        const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(raw_[2 * i]) |
                                                 static_cast<std::uint16_t>(raw_[2 * i + 1]) << 8);
        out[i] = static_cast<float>(v) / 32768.0f;
      }
      carry_ = bytes % 2;
      if (carry_ != 0) raw_[0] = raw_[bytes - 1];
      if (samples > 0) return samples;
    }
  }
  bool paced() const override { return false; }
  std::string failure() const override { return error_; }

 private:
  double rate_;
  std::vector<unsigned char> raw_;
  std::size_t carry_ = 0;
  std::string error_;
};

class AlsaSound final : public SoundInput {
 public:
  AlsaSound(std::string name, Clock clock, snd_pcm_t* pcm, double rate)
      : SoundInput(std::move(name), std::move(clock)), pcm_(pcm), rate_(rate) {}
  ~AlsaSound() override {
    stop();
    snd_pcm_close(pcm_);
  }
  double sampleRate() const override { return rate_; }

 protected:
  std::size_t read(float* out, std::size_t n) override {
    raw_.resize(n);
    while (!stopping()) {
      const snd_pcm_sframes_t got = snd_pcm_readi(pcm_, raw_.data(), n);
      if (got > 0) {
        for (snd_pcm_sframes_t i = 0; i < got; ++i) out[i] = static_cast<float>(raw_[static_cast<std::size_t>(i)]) / 32768.0f;
        return static_cast<std::size_t>(got);
      }
      if (got == -EAGAIN) continue;
      if (snd_pcm_recover(pcm_, static_cast<int>(got), 1) < 0) {
        error_ = describe() + ": " + snd_strerror(static_cast<int>(got));
        return 0;
      }
    }
    return 0;
  }
  bool paced() const override { return false; }
  std::string failure() const override { return error_; }

 private:
  snd_pcm_t* pcm_;
  double rate_;
  std::vector<std::int16_t> raw_;
  std::string error_;
};

}  // namespace

std::unique_ptr<SoundInput> SoundInput::open(const std::string& value, double rate, Clock clock, std::string& error) {
  const std::string head = "TRACKRECORDAUDIO=" + value + ": ";
  if (value == "audio:-") return std::make_unique<PipeSound>(std::move(clock), rate);
  if (value.rfind("audio:", 0) == 0 && value.size() > 6) {
    std::string why;
    std::unique_ptr<AudioReader> reader = openAudioFile(value.substr(6), why);
    if (!reader) {
      error = head + why;
      return nullptr;
    }
    return std::make_unique<FileSound>(value.substr(6), std::move(clock), std::move(reader));
  }
  if (value.rfind("alsa:", 0) == 0 && value.size() > 5) {
    const std::string device = value.substr(5);
    snd_pcm_t* pcm = nullptr;
    int e = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_CAPTURE, 0);
    if (e >= 0)
      e = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                             static_cast<unsigned>(rate), 1, 200000);
    if (e < 0) {
      if (pcm != nullptr) snd_pcm_close(pcm);
      error = head + snd_strerror(e);
      return nullptr;
    }
    return std::make_unique<AlsaSound>(device, std::move(clock), pcm, rate);
  }
  error = head + "expected audio:FILE, audio:- or alsa:DEVICE; nothing recorded from a sound input";
  return nullptr;
}

SoundInput::~SoundInput() { stop(); }

void SoundInput::start(ChannelVoiceSink& sink) {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this, &sink] { run(sink); });
}

void SoundInput::stop() {
  drainUntil_ = clock_();
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::string SoundInput::endNote() const {
  if (!ended_) return {};
  const std::string why = failure();
  return why.empty() ? name_ + ": end of input" : why;
}

void SoundInput::run(ChannelVoiceSink& sink) {
  const double rate = sampleRate();
  std::vector<float> block(static_cast<std::size_t>(rate / 50) + 1);
  std::uint64_t index = 0;
  for (;;) {
    const std::uint64_t counts = static_cast<std::uint64_t>(static_cast<double>(index) * static_cast<double>(kTps) / rate);
    if (paced()) {
      if (stop_ && counts >= drainUntil_) break;
      while (!stop_ && counts > clock_() + kLeadCounts) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } else if (stop_) {
      break;
    }
    const std::size_t n = read(block.data(), block.size());
    if (n == 0) {
      ended_ = true;
      break;
    }
    std::uint64_t at = counts;
    if (!paced()) {
      const std::uint64_t span = static_cast<std::uint64_t>(static_cast<double>(n) * static_cast<double>(kTps) / rate);
      const std::uint64_t now = clock_();
      at = now > span ? now - span : 0;
    }
    sink.voice(0, block.data(), n, at);
    index += n;
  }
}

}  // namespace ltr
