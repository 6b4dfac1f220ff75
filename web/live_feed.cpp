#include "web/live_feed.h"

#include <algorithm>

namespace ltr {

using Clock = std::chrono::steady_clock;

void LiveFeed::publish(std::string snapshot, const EventLine& line, bool keep) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    if (!snapshot.empty()) snapshot_ = std::move(snapshot);
    if (line == nullptr) return;
    if (keep) {
      recent_.push_back(line);
      if (recent_.size() > recentBound_) recent_.pop_front();
    }
    ring_.push_back(line);
    if (ring_.size() > ringBound_) ring_.pop_front();
    ++end_;
    wake = waiting_ > 0;
  }
  if (wake) lines_.notify_all();
}

void LiveFeed::republish(std::string snapshot) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    snapshot_ = std::move(snapshot);
    ++pages_;
    wake = waiting_ > 0;
  }
  if (wake) lines_.notify_all();
}

std::string LiveFeed::pageLocked() const {
  std::string out = "{\"board\":" + snapshot_ + ",\"recent\":[";
  for (std::size_t i = 0; i < recent_.size(); ++i) {
    if (i != 0) out += ',';
    out += *recent_[i];
  }
  return out + "]}";
}

std::shared_ptr<FeedClient> LiveFeed::join(std::string& page) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_ || clients_ >= maxClients_) return nullptr;
  ++clients_;
  auto client = std::make_shared<FeedClient>();
  client->next = end_;
  client->pages = pages_;
  client->writes = pacing_.burst;
  client->refilled = Clock::now();
  page = pageLocked();
  return client;
}

void LiveFeed::leave(const std::shared_ptr<FeedClient>& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (client != nullptr && clients_ > 0) --clients_;
}

bool LiveFeed::next(FeedClient& c, std::vector<EventLine>& lines, std::string& page, std::chrono::milliseconds timeout) {
  lines.clear();
  page.clear();
  std::unique_lock<std::mutex> lock(mutex_);
  const double perWrite = std::chrono::duration<double>(pacing_.every).count();
  auto refill = [&](Clock::time_point now) {
    c.writes = std::min(pacing_.burst, c.writes + std::chrono::duration<double>(now - c.refilled).count() / perWrite);
    c.refilled = now;
  };
  refill(Clock::now());
  if (c.writes < 1.0) {
    const auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>((1.0 - c.writes) * perWrite));
    ended_.wait_until(lock, due, [this] { return stopped_; });
    refill(Clock::now());
  }
  ++waiting_;
  lines_.wait_for(lock, timeout, [&] { return stopped_ || c.next < end_ || c.pages != pages_; });
  --waiting_;
  if (stopped_) return false;
  c.writes = std::max(0.0, c.writes - 1.0);
  // More lines than a page holds cost more to send than the page, which
  // says as much: the latest lines and the board they left.
  if (c.next < firstInRing() || c.pages != pages_ || end_ - c.next > recentBound_) {
    page = pageLocked();
  } else {
    for (std::uint64_t n = c.next; n < end_; ++n) lines.push_back(ring_[static_cast<std::size_t>(n - firstInRing())]);
  }
  c.next = end_;
  c.pages = pages_;
  return true;
}

std::string LiveFeed::page() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pageLocked();
}

std::size_t LiveFeed::clients() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clients_;
}

void LiveFeed::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  lines_.notify_all();
  ended_.notify_all();
}

}  // namespace ltr
