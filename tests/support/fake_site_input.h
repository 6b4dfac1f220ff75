// A site input of the tests' own: each channel's edges given (made by the
// encoder, or read from an edge log as ltrgen writes them per repeater),
// delivered in blocks of a fixed number of timer counts as an SDR's
// demodulation stage hands them over. Fast pace through peekNext and
// deliverNext; real pace on a thread of its own, paced by the platform
// clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/site_input.h"

namespace ltr {

struct FakeChannel {
  double hz = 0;
  struct Edge {
    std::uint64_t at = 0;  // timer counts from the start
    bool level = false;
  };
  std::vector<Edge> edges;  // in time order
};

// An edge log's edges (the ltrgen --edges format); empty with `error` set
// when it cannot be read.
FakeChannel fakeChannelFromEdgeLog(double hz, const std::string& path, std::string& error);

class FakeSiteInput final : public SiteInput {
 public:
  // `blockCounts`: timer counts a block; blocks run to one past the last edge.
  FakeSiteInput(std::vector<FakeChannel> channels, std::uint64_t blockCounts, bool file = true);
  ~FakeSiteInput() override;

  std::string describe() const override { return "iq:fake"; }
  std::size_t channelCount() const override { return channels_.size(); }
  double channelHz(std::size_t channel) const override { return channels_[channel].hz; }
  const EdgeRing& ring(std::size_t channel) const override { return *rings_[channel]; }
  bool frequencyError(double& ppm) const override;
  bool isFileInput() const override { return file_; }
  bool peekNext(std::uint64_t& counts) override;
  void deliverNext() override;
  void start() override;
  void stop() override;
  std::uint64_t heardUntil(std::uint64_t now) const override;
  bool ended() const override { return ended_.load(); }
  void setVoiceChannels(std::uint64_t) override {}
  void setVoiceSink(ChannelVoiceSink*) override {}
  double voiceRate() const override { return 8000; }

  // Set by the test: what frequencyError says.
  bool errorKnown = false;
  double ppm = 0;
  std::uint64_t blocksDelivered() const { return blocks_; }

 private:
  std::vector<FakeChannel> channels_;
  std::vector<std::unique_ptr<EdgeRing>> rings_;
  std::vector<std::size_t> next_;
  std::uint64_t block_;
  std::uint64_t lastBlockEnd_ = 0;
  std::atomic<std::uint64_t> delivered_{0};
  std::atomic<bool> ended_{false};
  std::atomic<bool> stopping_{false};
  std::uint64_t blocks_ = 0;
  bool file_;
  std::thread thread_;
};

}  // namespace ltr
