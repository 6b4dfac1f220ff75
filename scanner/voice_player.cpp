#include "scanner/voice_player.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <csignal>

#include "capture/platform_notice.h"

namespace ltr {

namespace {

constexpr std::size_t kChunk = 1024;
// A device that failed, or a FIFO without a reader, is tried again after this.
constexpr auto kRetryFailed = std::chrono::seconds(5);
constexpr auto kRetryReader = std::chrono::milliseconds(200);
constexpr auto kFlushAtStop = std::chrono::seconds(1);

}  // namespace

VoicePlayer::VoicePlayer(std::unique_ptr<VoiceDevice> device, std::size_t capacity)
    : device_(std::move(device)),
      description_(device_ != nullptr ? device_->describe() : std::string("nowhere")),
      ring_(std::max<std::size_t>(capacity, kChunk)) {
  if (device_ != nullptr) thread_ = std::thread([this] { run(); });
}

VoicePlayer::~VoicePlayer() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (!thread_.joinable()) return;
  // A device that takes no more than a second's worth at the end is left.
  std::thread watchdog;
  std::mutex m;
  std::condition_variable done;
  bool joined = false;
  watchdog = std::thread([&] {
    std::unique_lock<std::mutex> g(m);
    if (!done.wait_for(g, kFlushAtStop, [&] { return joined; })) abandon_.store(true, std::memory_order_release);
  });
  thread_.join();
  {
    std::lock_guard<std::mutex> g(m);
    joined = true;
  }
  done.notify_all();
  watchdog.join();
}

void VoicePlayer::push(const std::int16_t* samples, std::size_t n) {
  std::size_t lost = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    const std::size_t room = ring_.size() - size_;
    const std::size_t taken = std::min(room, n);
    for (std::size_t i = 0; i < taken; ++i) ring_[(head_ + size_ + i) % ring_.size()] = samples[i];
    size_ += taken;
    lost = n - taken;
  }
  if (n > lost) wake_.notify_one();
  if (lost == 0) return;
  dropped_.fetch_add(lost, std::memory_order_relaxed);
  if (!deviceFailed_.load(std::memory_order_relaxed) && !dropSaid_.exchange(true))
    platformNotice("Voice: " + description_ + " takes the voice too slowly or not at all: samples dropped");
}

std::size_t VoicePlayer::take(std::vector<std::int16_t>& chunk) {
  const std::size_t n = std::min(size_, kChunk);
  chunk.resize(n);
  for (std::size_t i = 0; i < n; ++i) chunk[i] = ring_[(head_ + i) % ring_.size()];
  head_ = (head_ + n) % ring_.size();
  size_ -= n;
  return n;
}

bool VoicePlayer::openDevice(bool reopening) {
  std::string why;
  const VoiceDevice::Opened o = device_->open(why);
  if (o == VoiceDevice::Opened::yes) {
    if (reopening) {
      // What waited for the device is old now: play from here on.
      std::lock_guard<std::mutex> g(lock_);
      size_ = 0;
    }
    lastFailure_.clear();
    deviceFailed_.store(false, std::memory_order_relaxed);
    return true;
  }
  if (o == VoiceDevice::Opened::failed) deviceFailed_.store(true, std::memory_order_relaxed);
  if (o == VoiceDevice::Opened::failed && why != lastFailure_) {
    lastFailure_ = why;
    platformNotice("Voice: " + why + "; tried again every 5 s");
  }
  std::unique_lock<std::mutex> g(lock_);
  wake_.wait_for(g, o == VoiceDevice::Opened::notYet ? std::chrono::milliseconds(kRetryReader)
                                                     : std::chrono::milliseconds(kRetryFailed),
                 [this] { return stopping_; });
  return false;
}

void VoicePlayer::run() {
  // A FIFO's reader that goes away gives EPIPE here, not a signal that ends the program.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

  std::vector<std::int16_t> chunk;
  chunk.reserve(kChunk);
  bool open = false, reopening = false;
  for (;;) {
    if (!open) {
      // What was pushed before the stop is written, if the device opens at all.
      bool stopping = false;
      {
        std::lock_guard<std::mutex> g(lock_);
        stopping = stopping_;
      }
      if (stopping && reopening) break;
      open = openDevice(reopening);
      reopening = true;
      continue;
    }
    {
      std::lock_guard<std::mutex> g(lock_);
      if (stopping_ && size_ == 0) break;
    }
    {
      std::unique_lock<std::mutex> g(lock_);
      wake_.wait(g, [this] { return size_ > 0 || stopping_; });
      if (take(chunk) == 0) continue;
    }
    std::string why;
    if (device_->write(chunk.data(), chunk.size(), abandon_, why)) {
      written_.fetch_add(chunk.size(), std::memory_order_relaxed);
      continue;
    }
    if (abandon_.load(std::memory_order_acquire)) break;
    device_->close();
    open = false;
    if (why != lastFailure_) {
      lastFailure_ = why;
      platformNotice("Voice: " + why);
    }
  }
  device_->close();
}

}  // namespace ltr
