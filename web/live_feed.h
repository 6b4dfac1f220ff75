// Between the main loop and the web server's threads: the newest snapshot
// of the board, the latest event lines worth showing on a page that has just
// loaded, and the lines each watching browser has still to be sent.
//
// The lines wait in one bounded ring, each browser with its own place in
// it: to every browser it is a drop-oldest queue (one that falls more than
// the ring behind is sent a fresh snapshot instead), while the main loop
// adds a line once, for a moment under the lock, however many watch.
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

namespace ltr {

using EventLine = std::shared_ptr<const std::string>;

// A watching browser's place in the feed, and the writes it has in hand.
struct FeedClient {
  std::uint64_t next = 0;  // the first line it has not been given
  std::uint64_t pages = 0;  // the pages it has been given
  double writes = 0;
  std::chrono::steady_clock::time_point refilled{};
};

struct FeedPacing {
  // Lines go to a browser in writes: as many as `burst` at once after a
  // quiet spell, then one each `every` while lines keep coming, so a busy
  // site costs a browser a few writes a second, not one a line.
  double burst = 8;
  std::chrono::milliseconds every{1000};
};

class LiveFeed {
 public:
  LiveFeed(std::size_t ringBound, std::size_t maxClients, std::size_t recentBound, FeedPacing pacing = {})
      : ringBound_(ringBound == 0 ? 1 : ringBound),
        maxClients_(maxClients),
        recentBound_(recentBound),
        pacing_(pacing) {}

  // Main loop: a changed snapshot (empty: unchanged) and the event line for
  // every browser (null: none); `keep`: the line is also among the recent
  // ones. Dropped once the feed has stopped.
  void publish(std::string snapshot, const EventLine& line, bool keep);
  // A change no event line tells: every browser is sent the page again.
  void republish(std::string snapshot);

  // Server threads. Null when as many browsers watch as are allowed or the
  // feed has stopped; otherwise `page` is the snapshot with the recent lines,
  // taken together with joining so no line falls between.
  std::shared_ptr<FeedClient> join(std::string& page);
  void leave(const std::shared_ptr<FeedClient>& client);
  // What to send `client` next, up to `timeout` waiting for it: the lines it
  // has not had, or (`page` not empty) a fresh page when it fell behind the
  // ring or has more lines to come than the page's recent ones. False once
  // the feed has stopped.
  bool next(FeedClient& client, std::vector<EventLine>& lines, std::string& page, std::chrono::milliseconds timeout);
  // `{"board":SNAPSHOT,"recent":[LINES]}`.
  std::string page() const;
  std::size_t clients() const;

  // Every stream ends; no one joins after.
  void stop();

 private:
  std::string pageLocked() const;
  std::uint64_t firstInRing() const { return end_ - ring_.size(); }

  const std::size_t ringBound_;
  const std::size_t maxClients_;
  const std::size_t recentBound_;
  const FeedPacing pacing_;
  mutable std::mutex mutex_;
  std::condition_variable lines_;  // a line came, for those waiting for one
  std::condition_variable ended_;  // stopped, for those waiting for a write
  std::string snapshot_ = "null";
  std::deque<EventLine> recent_;
  std::deque<EventLine> ring_;
  std::uint64_t end_ = 0;  // the number of the next line
  std::uint64_t pages_ = 0;  // pages every browser must be given
  std::size_t clients_ = 0;
  std::size_t waiting_ = 0;
  bool stopped_ = false;
};

}  // namespace ltr
