#include "capture/iq_site_input.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "capture/input_end.h"
#include "capture/platform_clock.h"
#include "capture/platform_notice.h"
#include "capture/live_pace.h"
#include "capture/platform_wait.h"
#include "sdr/site_demodulator.h"

namespace ltr {

namespace {

// Fast pace reads a good part of a second's decoding at once; live, about
// 10 ms, so that the rings fill smoothly and stop() is quick.
constexpr double kFastBlockSeconds = 0.05;
constexpr double kLiveBlockSeconds = 0.01;

std::string mhzText(double hz) {
  char b[32];
  std::snprintf(b, sizeof b, "%.4f MHz", hz / 1e6);
  return b;
}

class IqSiteInput final : public SiteInput, private SiteDemodSink {
 public:
  IqSiteInput(std::unique_ptr<IqSource> source, std::string value, const CaptureSettings& settings,
              std::vector<double> channelHz)
      : source_(std::move(source)), value_(std::move(value)), channelHz_(std::move(channelHz)) {
    for (std::size_t i = 0; i < channelHz_.size(); ++i) rings_.push_back(std::make_unique<EdgeRing>());
    problems_.resize(channelHz_.size());
    if (source_) failure_ = source_->openFailure();
    else failure_ = value_ + ": no IQ source";
    if (!failure_.empty()) {
      ended_ = true;
      heard_ = ~0ull;
      return;
    }
    SiteDemodSettings ds;
    ds.inputRate = source_->sampleRate();
    ds.centreHz = source_->centreHz();
    ds.channelHz = channelHz_;
    ds.fixedError = settings.iqPpmFixed;
    // A device told the correction leaves only its drift to the stage.
    ds.ppm = source_->appliesCorrection() ? 0.0 : settings.iq.ppm;
    ds.slicer.carrier.enabled = settings.slicer.squelch;
    ds.slicer.carrier.idleHigh = settings.slicerInvert == 1;
    demod_ = std::make_unique<SiteDemodulator>(ds, static_cast<SiteDemodSink&>(*this));
    for (std::size_t i = 0; i < channelHz_.size(); ++i) {
      problems_[i] = demod_->refusal(i);
      if (!problems_[i].empty()) platformNotice(value_ + ": " + problems_[i]);
      if (!demod_->note(i).empty()) platformNotice(value_ + ": " + demod_->note(i));
    }
    fastBlock_ = static_cast<std::size_t>(ds.inputRate * kFastBlockSeconds);
    liveBlock_ = static_cast<std::size_t>(ds.inputRate * kLiveBlockSeconds);
    publishError();
  }

  ~IqSiteInput() override { stop(); }

  std::string describe() const override {
    if (!failure_.empty()) return value_ + " (" + failure_ + ")";
    return value_ + " (" + std::to_string(static_cast<long>(source_->sampleRate())) + " samples/s at " +
           mhzText(source_->centreHz()) + ", " + std::to_string(channelHz_.size()) + " channels)";
  }
  std::string openFailure() const override { return failure_; }

  std::size_t channelCount() const override { return channelHz_.size(); }
  double channelHz(std::size_t channel) const override { return channelHz_[channel]; }
  std::string channelProblem(std::size_t channel) const override { return problems_[channel]; }
  const EdgeRing& ring(std::size_t channel) const override { return *rings_[channel]; }

  bool frequencyError(double& ppm) const override {
    if (!errorKnown_.load(std::memory_order_acquire)) return false;
    ppm = errorPpm_.load(std::memory_order_relaxed);
    return true;
  }

  bool isFileInput() const override { return source_ && source_->isFile(); }

  bool peekNext(std::uint64_t& counts) override {
    if (!demod_ || finished_) return false;
    if (!havePending_) {
      block_.resize(fastBlock_);
      const std::size_t n = source_->read(block_.data(), block_.size());
      block_.resize(n);
      havePending_ = true;  // an empty block: the end, still to be delivered
    }
    counts = countsOf(taken_ + block_.size());
    return true;
  }

  void deliverNext() override {
    std::uint64_t at;
    if (!peekNext(at)) return;
    havePending_ = false;
    if (block_.empty())
      end();
    else
      take(block_.data(), block_.size());
  }

  void start() override {
    if (!demod_ || platformClock().pace() == Pace::fast || thread_.joinable()) return;
    pace_.start(platformClock().counts());
    thread_ = std::thread([this] { runLive(); });
  }

  void stop() override {
    stopping_ = true;
    if (source_) source_->stop();
    if (thread_.joinable()) thread_.join();
  }

  std::uint64_t heardUntil(std::uint64_t now) const override {
    const std::uint64_t heard = heard_.load(std::memory_order_acquire);
    return heard < now ? heard : now;
  }
  bool ended() const override { return ended_.load(std::memory_order_acquire); }

  void setVoiceChannels(std::uint64_t mask) override { voiceMask_.store(mask, std::memory_order_release); }
  void setVoiceSink(ChannelVoiceSink* sink) override { voiceSink_.store(sink, std::memory_order_release); }
  double voiceRate() const override { return SiteDemodulator::kVoiceRate; }

 private:
  void edge(std::size_t channel, bool level, std::uint64_t counts) override {
    rings_[channel]->append(level, edgeTimeOfCounts(pace_.base() + counts));
    if (live_) signalActivity();
  }

  void voice(std::size_t channel, const float* samples, std::size_t n, std::uint64_t counts) override {
    if (ChannelVoiceSink* s = voiceSink_.load(std::memory_order_acquire)) s->voice(channel, samples, n, pace_.base() + counts);
  }

  // One block through the stage, the voice asked for as it stands now.
  void take(const IqSample* x, std::size_t n) {
    const std::uint64_t mask = voiceSink_.load(std::memory_order_acquire) ? voiceMask_.load(std::memory_order_acquire) : 0;
    if (mask != appliedMask_) {
      demod_->setVoiceChannels(mask);
      appliedMask_ = mask;
    }
    // Samples a server or device lost: the channels' time moves on by them,
    // so that the edges after the gap keep to the wall clock.
    if (const std::uint64_t lost = source_->lostSamples(); lost > lost_) {
      pace_.skip(countsOf(lost - lost_));
      lost_ = lost;
    }
    demod_->process(x, n);
    taken_ += n;
    heard_.store(pace_.base() + demod_->passedCounts(), std::memory_order_release);
    publishError();
  }

  void end() {
    demod_->finish();
    finished_ = true;
    heard_.store(~0ull, std::memory_order_release);
    ended_.store(true, std::memory_order_release);
  }

  std::uint64_t countsOf(std::uint64_t samples) const {
    return static_cast<std::uint64_t>(static_cast<double>(samples) * kTimerHz / source_->sampleRate());
  }

  void publishError() {
    double ppm = 0;
    if (demod_->frequencyError(ppm)) {
      errorPpm_.store(ppm, std::memory_order_relaxed);
      errorKnown_.store(true, std::memory_order_release);
    }
  }

  void runLive() {
    live_ = true;
    const bool pipe = value_ == "iq:-";
    std::vector<IqSample> buffer(liveBlock_);
    while (!stopping_) {
      const std::size_t n = source_->read(buffer.data(), buffer.size());
      if (stopping_) break;
      if (n == 0) {
        end();
        noteInputEnded(pipe ? "iq:- (standard input)" : shortInputName("iq:", value_.substr(value_.find(':') + 1)));
        signalActivity();
        break;
      }
      take(buffer.data(), n);
      if (source_->isFile() || pipe) pace_.hold(countsOf(taken_), pipe, stopping_);
    }
  }

  std::unique_ptr<IqSource> source_;
  std::string value_;
  std::vector<double> channelHz_;
  std::vector<std::unique_ptr<EdgeRing>> rings_;
  std::vector<std::string> problems_;
  std::string failure_;
  std::unique_ptr<SiteDemodulator> demod_;
  std::size_t fastBlock_ = 0, liveBlock_ = 0;
  std::vector<IqSample> block_;
  bool havePending_ = false;
  std::uint64_t taken_ = 0;  // samples through the stage
  std::uint64_t lost_ = 0;   // the source's lost samples, as last seen
  bool finished_ = false;
  bool live_ = false;
  LivePace pace_;
  std::uint64_t appliedMask_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> ended_{false};
  std::atomic<std::uint64_t> heard_{0};
  std::atomic<bool> errorKnown_{false};
  std::atomic<double> errorPpm_{0};
  std::atomic<std::uint64_t> voiceMask_{0};
  std::atomic<ChannelVoiceSink*> voiceSink_{nullptr};
};

}  // namespace

std::unique_ptr<SiteInput> makeIqSiteInput(std::unique_ptr<IqSource> source, const std::string& value,
                                           const CaptureSettings& settings, const std::vector<double>& channelHz) {
  return std::make_unique<IqSiteInput>(std::move(source), value, settings, channelHz);
}

}  // namespace ltr
