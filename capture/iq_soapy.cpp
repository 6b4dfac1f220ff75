#include "capture/iq_soapy.h"

#include <SoapySDR/Device.hpp>
#include <SoapySDR/Errors.hpp>
#include <SoapySDR/Formats.hpp>
#include <SoapySDR/Logger.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "capture/iq_file_source.h"
#include "capture/platform_notice.h"

namespace ltr {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kReadTimeoutUs = 100000;  // stop() is seen within this
// A device that reports errors and no samples for this long is gone.
constexpr auto kGoneAfter = std::chrono::seconds(1);

// The library's messages would scribble over the full-screen terminal: its
// warnings and errors become notices, the chatter is dropped.
void soapyLog(const SoapySDRLogLevel level, const char* message) {
  if (level <= SOAPY_SDR_WARNING && message != nullptr) platformNotice(std::string("SoapySDR: ") + message);
}

void routeSoapyLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    SoapySDR::registerLogHandler(soapyLog);
    SoapySDR::setLogLevel(SOAPY_SDR_WARNING);
  });
}

class SoapySource final : public IqSource {
 public:
  SoapySource(std::string args, std::string driver, SoapySDR::Device* device, SoapySDR::Stream* stream, double rate, double centre,
              std::string gainText, bool corrected)
      : value_("soapy:" + std::move(args)),
        driver_(std::move(driver)),
        device_(device),
        stream_(stream),
        rate_(rate),
        centre_(centre),
        gainText_(std::move(gainText)),
        corrected_(corrected) {}

  ~SoapySource() override {
    try {
      device_->deactivateStream(stream_);
      device_->closeStream(stream_);
      SoapySDR::Device::unmake(device_);
    } catch (const std::exception& e) {
      platformNotice(value_ + ": " + e.what());
    }
  }

  std::string describe() const override {
    return value_ + " (" + driver_ + ", " + iqTuningText(rate_, centre_) + ", gain " + gainText_ + ")";
  }
  double sampleRate() const override { return rate_; }
  double centreHz() const override { return centre_; }
  bool isFile() const override { return false; }
  bool appliesCorrection() const override { return corrected_; }
  std::uint64_t lostSamples() const override { return lost_.load(); }
  void stop() override { stopping_ = true; }

  std::size_t read(IqSample* out, std::size_t max) override {
    auto failingSince = Clock::time_point{};
    while (!stopping_ && !gone_ && max > 0) {
      void* buffers[] = {out};
      int flags = 0;
      long long timeNs = 0;
      const int n = device_->readStream(stream_, buffers, max, flags, timeNs, kReadTimeoutUs);
      if (n > 0) {
        account(flags, timeNs, static_cast<std::uint64_t>(n));
        return static_cast<std::size_t>(n);
      }
      if (n == 0 || n == SOAPY_SDR_TIMEOUT) continue;
      if (n == SOAPY_SDR_OVERFLOW) {
        overflowed_ = true;
        if (!overflowSaid_) platformNotice(value_ + ": the device overflowed: samples were lost (the reading fell behind)");
        overflowSaid_ = true;
        continue;
      }
      const auto now = Clock::now();
      if (failingSince == Clock::time_point{}) failingSince = now;
      if (now - failingSince >= kGoneAfter) {
        platformNotice(value_ + ": the device stopped delivering (" + SoapySDR::errToStr(n) + ")");
        gone_ = true;
      }
    }
    return 0;
  }

 private:
  // Samples lost in an overflow, where the device stamps its samples; one
  // that does not only says that some were lost.
  void account(int flags, long long timeNs, std::uint64_t n) {
    const bool timed = (flags & SOAPY_SDR_HAS_TIME) != 0;
    if (timed && overflowed_ && haveNext_ && timeNs > nextNs_)
      lost_ += static_cast<std::uint64_t>(std::llround(static_cast<double>(timeNs - nextNs_) * rate_ * 1e-9));
    overflowed_ = false;
    haveNext_ = timed;
    if (timed) nextNs_ = timeNs + static_cast<long long>(std::llround(static_cast<double>(n) * 1e9 / rate_));
  }

  std::string value_;
  std::string driver_;
  SoapySDR::Device* device_;
  SoapySDR::Stream* stream_;
  double rate_, centre_;
  std::string gainText_;
  bool corrected_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> lost_{0};
  // The reading thread's own.
  bool gone_ = false, overflowed_ = false, overflowSaid_ = false, haveNext_ = false;
  long long nextNs_ = 0;
};

}  // namespace

std::unique_ptr<IqSource> makeSoapySource(const std::string& args, const IqSourceSettings& settings) {
  const std::string value = "soapy:" + args;
  if (std::string why = iqTuningProblem(settings); !why.empty()) return makeFailedIqSource(value, why);
  routeSoapyLog();
  SoapySDR::Device* device = nullptr;
  try {
    device = SoapySDR::Device::make(args);
  } catch (const std::exception& e) {
    return makeFailedIqSource(value, e.what());
  }
  if (device == nullptr) return makeFailedIqSource(value, "SoapySDR made no device");
  try {
    device->setSampleRate(SOAPY_SDR_RX, 0, settings.sampleRate);
    device->setFrequency(SOAPY_SDR_RX, 0, settings.centreHz);
    std::string gainText = "AUTO";
    const bool automatic = std::isnan(settings.gainDb);
    if (device->hasGainMode(SOAPY_SDR_RX, 0)) device->setGainMode(SOAPY_SDR_RX, 0, automatic);
    if (!automatic) {
      device->setGain(SOAPY_SDR_RX, 0, settings.gainDb);
      gainText = std::to_string(device->getGain(SOAPY_SDR_RX, 0)) + " dB";
    }
    bool corrected = false;
    if (settings.ppmFixed && device->hasFrequencyCorrection(SOAPY_SDR_RX, 0)) {
      device->setFrequencyCorrection(SOAPY_SDR_RX, 0, settings.ppm);
      corrected = true;
    }
    const double rate = device->getSampleRate(SOAPY_SDR_RX, 0);  // as the device rounded it
    const double centre = device->getFrequency(SOAPY_SDR_RX, 0);
    SoapySDR::Stream* stream = device->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32);
    if (const int r = device->activateStream(stream); r != 0) {
      device->closeStream(stream);
      throw std::runtime_error(std::string("the stream did not start: ") + SoapySDR::errToStr(r));
    }
    const std::string driver = device->getDriverKey();
    return std::make_unique<SoapySource>(args, driver, device, stream, rate > 0 ? rate : settings.sampleRate,
                                         centre > 0 ? centre : settings.centreHz, gainText, corrected);
  } catch (const std::exception& e) {
    SoapySDR::Device::unmake(device);
    return makeFailedIqSource(value, e.what());
  }
}

}  // namespace ltr
