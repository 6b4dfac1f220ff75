#include "capture/audio_input.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

#include "capture/audio_reader.h"
#include "capture/input_end.h"
#include "capture/platform_clock.h"
#include "capture/platform_notice.h"
#include "console/write_failure.h"
#include "capture/live_pace.h"
#include "capture/platform_wait.h"
#include "slicer/slicer.h"
#include "slicer/trace.h"

namespace ltr {

namespace {

// 10 ms of audio at 48 kHz per read: small enough for a live pipe. Fast
// pace reads far more at once: a read costs a system call and a trip
// through the sound-file library, whatever its size.
constexpr std::size_t kLiveBlockSamples = 480;
constexpr std::size_t kFastBlockSamples = 1u << 15;


class AudioInput final : public PortInput, private EdgeSink {
 public:
  AudioInput(std::string source, std::unique_ptr<AudioReader> reader, std::string failure,
             const CaptureSettings& settings)
      : source_(std::move(source)), reader_(std::move(reader)), failure_(std::move(failure)) {
    if (!reader_) return;
    SlicerTuning tuning;
    tuning.carrier.enabled = settings.slicer.squelch;
    // Parked at the level that reads as rest once bit recovery applies the same mode.
    tuning.carrier.idleHigh = settings.slicerInvert == 1;
    slicer_ = std::make_unique<SoftwareSlicer>(reader_->sampleRate(), static_cast<EdgeSink&>(*this), tuning);
    if (!settings.slicer.tracePath.empty()) {
      std::string error;
      if (auto t = SlicerTrace::create(settings.slicer.tracePath, error))
        slicer_->setTrace(std::move(t));
      else {
        platformNotice(error);
        noteWriteFailureText(settings.slicer.tracePath, error, true);
      }
    }
    pinMask_ = settings.slicerPinMask;
  }

  ~AudioInput() override { stop(); }

  std::string describe() const override {
    if (!reader_) return "audio:" + source_ + " (" + failure_ + ")";
    return "audio:" + source_ + " (" + std::to_string(static_cast<long>(reader_->sampleRate())) +
           " Hz, software slicer" + (slicer_->carrier().delayCounts() > 0 ? "" : ", no squelch") +
           ")";
  }

  bool isFileInput() const override { return true; }

  std::string openFailure() const override {
    if (reader_) return {};
    return source_ == "-" ? "audio:-: " + failure_ : "audio:" + failure_;
  }

  bool peekNext(std::uint64_t& counts) override {
    while (pending_.empty() && fill()) {
    }
    if (pending_.empty()) return false;
    counts = pending_.front().counts;
    return true;
  }

  void deliverNext(ModemLines& lines) override {
    std::uint64_t at;
    if (!peekNext(at)) return;
    const Change c = pending_.front();
    pending_.pop_front();
    lines.modemInputs(pinMask_, c.level ? pinMask_ : 0, c.counts);
  }

  void start(ModemLines& lines) override {
    if (!reader_ || platformClock().pace() == Pace::fast || thread_.joinable()) return;
    live_ = &lines;
    pace_.start(platformClock().counts());
    thread_ = std::thread([this] { runLive(); });
  }

  std::uint64_t heardUntil(std::uint64_t now) const override {
    const std::uint64_t heard = heard_.load(std::memory_order_acquire);
    return heard < now ? heard : now;
  }

  void stop() override {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Change {
    bool level;
    std::uint64_t counts;
  };

  // The slicer's output.
  void edge(bool level, std::uint64_t counts) override {
    if (live_) {
      live_->modemInputs(pinMask_, level ? pinMask_ : 0, pace_.base() + counts);
      signalActivity();
    } else {
      pending_.push_back({level, counts});
    }
  }

  // One block through the slicer; false once the audio has ended.
  bool fill() {
    if (!reader_ || ended_) return false;
    samples_.resize(live_ ? kLiveBlockSamples : kFastBlockSamples);
    const std::size_t n = reader_->read(samples_.data(), samples_.size());
    if (n == 0) {
      ended_ = true;
      slicer_->finish();
      heard_.store(~0ull, std::memory_order_release);
      if (!reader_->error().empty()) platformNotice(reader_->error());
      reportNonFinite();
      return !pending_.empty();
    }
    slicer_->process(samples_.data(), n);
    heard_.store(pace_.base() + slicer_->passedCounts(), std::memory_order_release);
    return true;
  }

  void reportNonFinite() {
    if (const std::uint64_t n = slicer_->nonFiniteSamples(); n > 0)
      platformNotice(reader_->name() + ": " + std::to_string(n) +
                     " samples were not numbers (NaN or infinite); each was replaced by the one "
                     "before it");
  }

  void runLive() {
    const bool pipe = source_ == "-";
    while (!stopping_) {
      if (pipe && !readable()) continue;
      if (!fill()) break;
      pace_.hold(slicer_->countsSoFar(), pipe, stopping_);
    }
    if (!stopping_) noteInputEnded(pipe ? "audio:- (standard input)" : shortInputName("audio:", source_));
  }

  // Waits up to 100 ms for the pipe, so that stop() is never held up.
  bool readable() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return ::poll(&p, 1, 100) > 0;
  }

  std::string source_;
  std::unique_ptr<AudioReader> reader_;
  std::string failure_;
  std::unique_ptr<SoftwareSlicer> slicer_;
  std::uint8_t pinMask_ = kMsrCts;
  std::deque<Change> pending_;
  std::vector<float> samples_;
  bool ended_ = false;
  ModemLines* live_ = nullptr;
  LivePace pace_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> heard_{0};  // real pace: see heardUntil
};

}  // namespace

std::unique_ptr<PortInput> makeAudioInput(const std::string& source, const CaptureSettings& settings) {
  std::string error;
  std::unique_ptr<AudioReader> reader;
  if (source == "-") {
    error = settings.audioRateError;
    if (error.empty()) reader = openPcmStream(STDIN_FILENO, settings.audioRate, "standard input", error);
  } else if (source.empty()) {
    error = "audio: names no file";
  } else {
    reader = openAudioFile(source, error);
  }
  if (!reader) platformNotice(error);
  return std::make_unique<AudioInput>(source, std::move(reader), error, settings);
}

}  // namespace ltr
