// edges:FILE: plays an edge log onto the slicer's modem input
// (TRACKSLICERPIN). Fast pace: driven by the main loop's pump, time from 0.
// Real pace: a thread sleeps until each edge is due and stamps it with its
// scheduled time, so jitter of the wake-up never reaches the samples.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "capture/edge_log.h"
#include "capture/platform_clock.h"
#include "capture/port_input.h"

namespace ltr {

class EdgeReplayInput : public PortInput {
 public:
  EdgeReplayInput(std::string portName, std::string path, std::uint8_t pinMask, Pace pace);
  ~EdgeReplayInput() override;

  // False when the file could not be opened (reported once already).
  bool usable() const { return usable_; }
  // Why it could not be opened ("FILE: reason").
  const std::string& failure() const { return failure_; }

  std::string describe() const override;
  void start(ModemLines& lines) override;
  void stop() override;
  bool isFileInput() const override { return pace_ == Pace::fast && usable_; }
  bool peekNext(std::uint64_t& counts) override;
  void deliverNext(ModemLines& lines) override;

  std::uint64_t malformed() const { return reader_.malformed(); }

 private:
  void run(ModemLines& lines, std::uint64_t base);
  void reportEnd();

  std::string portName_, path_;
  std::uint8_t mask_;
  Pace pace_;
  bool usable_ = false;
  std::string failure_;
  EdgeLogReader reader_;

  // fast pace
  bool pending_ = false;
  bool ended_ = false;
  EdgeLogEntry next_;
  std::uint64_t at_ = 0;

  // real pace
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

// Plays onto the input of `pinMask` (the slicer's pin).
std::unique_ptr<PortInput> makeEdgeReplayInput(const std::string& portName,
                                               const std::string& path, std::uint8_t pinMask);

}  // namespace ltr
