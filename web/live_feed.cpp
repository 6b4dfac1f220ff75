#include "web/live_feed.h"

#include <algorithm>

namespace ltr {

bool FeedClient::next(std::vector<EventLine>& lines, bool& resync, std::chrono::milliseconds timeout) {
  lines.clear();
  resync = false;
  std::unique_lock<std::mutex> lock(mutex_);
  ready_.wait_for(lock, timeout, [this] { return stopped_ || !queue_.empty(); });
  if (stopped_) return false;
  if (queue_.dropped() != droppedSeen_) {
    droppedSeen_ = queue_.dropped();
    while (queue_.pop()) {
    }
    resync = true;
    return true;
  }
  while (auto line = queue_.pop()) lines.push_back(std::move(*line));
  return true;
}

void LiveFeed::publish(std::string snapshot, const EventLine& line, bool keep) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!snapshot.empty()) snapshot_ = std::move(snapshot);
  if (line == nullptr) return;
  if (keep) {
    recent_.push_back(line);
    if (recent_.size() > recentBound_) recent_.pop_front();
  }
  for (const auto& c : clients_) {
    {
      std::lock_guard<std::mutex> clientLock(c->mutex_);
      c->queue_.push(line);
    }
    c->ready_.notify_one();
  }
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
  if (stopped_ || clients_.size() >= maxClients_) return nullptr;
  auto client = std::make_shared<FeedClient>(clientBound_);
  clients_.push_back(client);
  page = pageLocked();
  return client;
}

void LiveFeed::leave(const std::shared_ptr<FeedClient>& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

std::string LiveFeed::page() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pageLocked();
}

std::size_t LiveFeed::clients() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clients_.size();
}

void LiveFeed::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  for (const auto& c : clients_) {
    {
      std::lock_guard<std::mutex> clientLock(c->mutex_);
      c->stopped_ = true;
    }
    c->ready_.notify_one();
  }
}

}  // namespace ltr
