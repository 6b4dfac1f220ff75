// Between the main loop and the web server's threads: the newest snapshot
// of the board, the latest event lines worth showing on a page that has just
// loaded, and a bounded queue per watching browser. The main loop only ever
// takes the lock for a moment; a browser that reads slowly loses its oldest
// lines (and gets a fresh snapshot instead), never holds anyone up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "events/drop_oldest_queue.h"

namespace ltr {

using EventLine = std::shared_ptr<const std::string>;

class LiveFeed;

// One browser's stream. Its queue is filled by the main loop and emptied by
// the server thread that writes to the browser.
class FeedClient {
 public:
  explicit FeedClient(std::size_t bound) : queue_(bound) {}

  // What to send next: up to `timeout` waiting for lines. `resync` is set
  // (and `lines` cleared) when lines were lost: a fresh snapshot must go first.
  // False once the feed has stopped.
  bool next(std::vector<EventLine>& lines, bool& resync, std::chrono::milliseconds timeout);

 private:
  friend class LiveFeed;
  std::mutex mutex_;
  std::condition_variable ready_;
  DropOldestQueue<EventLine> queue_;
  std::uint64_t droppedSeen_ = 0;
  bool stopped_ = false;
};

class LiveFeed {
 public:
  LiveFeed(std::size_t clientBound, std::size_t maxClients, std::size_t recentBound)
      : clientBound_(clientBound), maxClients_(maxClients), recentBound_(recentBound) {}

  // Main loop: a changed snapshot (empty: unchanged) and the event line to
  // every browser; `keep`: the line is also among the recent ones.
  void publish(std::string snapshot, const EventLine& line, bool keep);

  // Server threads. Null when as many browsers watch as are allowed or the
  // feed has stopped; otherwise `page` is the snapshot with the recent lines,
  // taken together with joining so no line falls between.
  std::shared_ptr<FeedClient> join(std::string& page);
  void leave(const std::shared_ptr<FeedClient>& client);
  // `{"board":SNAPSHOT,"recent":[LINES]}`.
  std::string page() const;
  std::size_t clients() const;

  // Every stream ends; no one joins after.
  void stop();

 private:
  std::string pageLocked() const;

  const std::size_t clientBound_;
  const std::size_t maxClients_;
  const std::size_t recentBound_;
  mutable std::mutex mutex_;
  std::string snapshot_ = "null";
  std::deque<EventLine> recent_;
  std::vector<std::shared_ptr<FeedClient>> clients_;
  bool stopped_ = false;
};

}  // namespace ltr
