// edges:FILE: plays an edge log onto the slicer's modem input
// (TRACKSLICERPIN). Fast pace: driven by the main loop's pump, time from 0.
// Real pace: from start(), the main loop's wait sleeps until each edge is
// due and delivers it stamped with its scheduled time, so jitter of the
// wake-up never reaches the samples, and a quiet log costs no wake-ups.
#pragma once

#include <memory>
#include <string>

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
  bool playedByWait() const override { return pace_ == Pace::real && playing_; }
  bool peekNext(std::uint64_t& counts) override;
  void deliverNext(ModemLines& lines) override;

  std::uint64_t malformed() const { return reader_.malformed(); }

 private:
  void reportEnd();

  std::string portName_, path_;
  std::uint8_t mask_;
  Pace pace_;
  bool usable_ = false;
  std::string failure_;
  EdgeLogReader reader_;

  bool pending_ = false;
  bool ended_ = false;
  EdgeLogEntry next_;
  std::uint64_t at_ = 0;  // real pace: from the clock's counts at start()
  bool playing_ = false;  // real pace, between start() and stop(); main loop only
};

// Plays onto the input of `pinMask` (the slicer's pin).
std::unique_ptr<PortInput> makeEdgeReplayInput(const std::string& portName,
                                               const std::string& path, std::uint8_t pinMask);

}  // namespace ltr
