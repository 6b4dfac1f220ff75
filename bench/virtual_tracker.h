// What the tracker benchmarks share: a receiver whose tune command is the
// frequency's text, and a platform whose time is what the benchmark sets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "capture/edge_ring.h"
#include "scanner/scanner.h"
#include "tracker/tracker_loop.h"

namespace ltr::bench {

class TextScanner final : public Scanner {
 public:
  void makeTuneCommand(ChannelTuning& a) override {
    std::snprintf(reinterpret_cast<char*>(a.tuneCommand), sizeof a.tuneCommand, "F%s", a.frequencyText + 3);
  }
};

class VirtualPlatform final : public TrackerPlatform {
 public:
  EdgeRing& ring() override { return *ring_; }
  std::uint64_t milliseconds() override { return ms; }
  std::int64_t calendarSeconds() override { return 1600000000 + static_cast<std::int64_t>(ms / 1000); }
  bool inputEnded() override { return false; }

  std::unique_ptr<EdgeRing> ring_ = std::make_unique<EdgeRing>();
  std::uint64_t ms = 0;
};

}  // namespace ltr::bench
