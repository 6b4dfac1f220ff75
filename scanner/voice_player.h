// Plays 16-bit voice on a thread of its own through a bounded queue: the
// one who pushes never waits on the device. What does not fit (a slow or
// stuck device, a FIFO nobody reads) is dropped and counted, and said once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scanner/voice_device.h"

namespace ltr {

class VoicePlayer {
 public:
  // `capacity` samples are queued at most.
  VoicePlayer(std::unique_ptr<VoiceDevice> device, std::size_t capacity);
  // Writes what is queued (for at most a second), then closes the device.
  ~VoicePlayer();
  VoicePlayer(const VoicePlayer&) = delete;
  VoicePlayer& operator=(const VoicePlayer&) = delete;

  // One pushing thread at a time; never blocks on the device.
  void push(const std::int16_t* samples, std::size_t n);
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
  std::uint64_t written() const { return written_.load(std::memory_order_relaxed); }
  std::string describe() const { return description_; }

 private:
  void run();
  bool openDevice(bool reopening);
  std::size_t take(std::vector<std::int16_t>& chunk);

  std::unique_ptr<VoiceDevice> device_;
  std::string description_;
  std::vector<std::int16_t> ring_;
  std::size_t head_ = 0, size_ = 0;  // under lock_
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;  // under lock_
  std::atomic<bool> abandon_{false};
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<bool> dropSaid_{false};
  // The device could not be opened, which was said: what it drops is no news.
  std::atomic<bool> deviceFailed_{false};
  std::string lastFailure_;
  std::thread thread_;
};

}  // namespace ltr
