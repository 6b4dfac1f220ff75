#include "tests/support/fake_site_input.h"

#include <chrono>

#include "capture/edge_log.h"
#include "capture/platform_clock.h"
#include "capture/platform_wait.h"

namespace ltr {

FakeChannel fakeChannelFromEdgeLog(double hz, const std::string& path, std::string& error) {
  FakeChannel c;
  c.hz = hz;
  EdgeLogReader reader;
  if (!reader.open(path, error)) return c;
  EdgeLogEntry e;
  std::uint64_t at = 0;
  while (reader.next(e)) {
    at += e.interval;
    c.edges.push_back({at, e.level});
  }
  return c;
}

FakeSiteInput::FakeSiteInput(std::vector<FakeChannel> channels, std::uint64_t blockCounts, bool file)
    : channels_(std::move(channels)), next_(channels_.size(), 0), block_(blockCounts), file_(file) {
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    rings_.push_back(std::make_unique<EdgeRing>());
    if (!channels_[i].edges.empty())
      lastBlockEnd_ = std::max(lastBlockEnd_, (channels_[i].edges.back().at / block_ + 2) * block_);
  }
  if (lastBlockEnd_ == 0) ended_ = true;
}

FakeSiteInput::~FakeSiteInput() { stop(); }

bool FakeSiteInput::frequencyError(double& p) const {
  if (errorKnown) p = ppm;
  return errorKnown;
}

bool FakeSiteInput::peekNext(std::uint64_t& counts) {
  const std::uint64_t end = delivered_.load() + block_;
  if (end > lastBlockEnd_) return false;
  counts = end;
  return true;
}

void FakeSiteInput::deliverNext() {
  std::uint64_t end = 0;
  if (!peekNext(end)) return;
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    const std::vector<FakeChannel::Edge>& edges = channels_[i].edges;
    for (std::size_t& k = next_[i]; k < edges.size() && edges[k].at < end; ++k)
      rings_[i]->append(edges[k].level, edgeTimeOfCounts(edges[k].at));
  }
  delivered_ = end;
  ++blocks_;
  if (end + block_ > lastBlockEnd_) ended_ = true;
}

void FakeSiteInput::start() {
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] {
    std::uint64_t end = 0;
    while (!stopping_ && peekNext(end)) {
      while (!stopping_ && platformClock().counts() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (stopping_) break;
      deliverNext();
      signalActivity();
    }
  });
}

void FakeSiteInput::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

std::uint64_t FakeSiteInput::heardUntil(std::uint64_t now) const {
  if (ended_) return now;
  return std::min(now, delivered_.load());
}

}  // namespace ltr
