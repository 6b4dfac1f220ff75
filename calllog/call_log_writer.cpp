#include "calllog/call_log_writer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "calllog/call_db.h"
#include "calllog/call_query.h"
#include "console/write_failure.h"

namespace ltr {

namespace {

// A disk that stalls for good must not take the process's memory with it.
constexpr std::size_t kMostQueued = 200000;
// After a failed write, the next try; the calls wait meanwhile.
constexpr auto kRetryAfter = std::chrono::seconds(1);
// Calls that end together share a transaction: a replay at fast pace or a
// burst of call ends costs a few commits a second, not one a call.
constexpr auto kGather = std::chrono::milliseconds(200);

}  // namespace

struct CallLogWriter::Shared {
  std::mutex lock;
  std::condition_variable wake, done;
  std::deque<CallRow> queue;  // the oldest goes first when it is full
  bool stopping = false, finished = false;
  std::uint64_t written = 0, lost = 0;

  void run(const std::string& path);
};

void CallLogWriter::Shared::run(const std::string& path) {
  std::string why;
  std::unique_ptr<CallDb> db = CallDb::open(path, CallDb::Mode::write, why);
  if (!db) noteWriteFailureText(path, why + "; no calls logged");
  std::unique_lock<std::mutex> g(lock);
  std::vector<CallRow> batch;
  bool failing = false;
  while (db) {
    if (failing)
      wake.wait_for(g, kRetryAfter, [this] { return stopping; });
    else if (wake.wait(g, [this] { return stopping || !queue.empty(); }); !stopping)
      wake.wait_for(g, kGather, [this] { return stopping; });
    // Those that waited for a failed write go first, in order.
    batch.insert(batch.end(), std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
    queue.clear();
    if (batch.empty()) {
      if (stopping) break;
      continue;
    }
    g.unlock();
    const bool ok = insertCalls(*db, batch, why);
    g.lock();
    if (ok) {
      written += batch.size();
      batch.clear();
      failing = false;
      continue;
    }
    if (!failing) noteWriteFailureText(path, why);
    failing = true;
    if (batch.size() > kMostQueued) {
      const std::size_t over = batch.size() - kMostQueued;
      lost += over;
      batch.erase(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(over));
    }
    if (stopping) break;  // one more try was all there was time for
  }
  lost += batch.size() + queue.size();
  queue.clear();
  finished = true;
  done.notify_all();
  g.unlock();
  db.reset();  // the last connection checkpoints the WAL into the file
}

CallLogWriter::CallLogWriter(std::string path) : path_(std::move(path)), shared_(std::make_shared<Shared>()) {
  thread_ = std::thread([shared = shared_, path = path_] { shared->run(path); });
}

CallLogWriter::~CallLogWriter() { close(); }

void CallLogWriter::add(CallRow row) {
  Shared& s = *shared_;
  bool first;
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (s.stopping || s.finished) {
      ++s.lost;
      return;
    }
    if (s.queue.size() >= kMostQueued) {
      s.queue.pop_front();
      ++s.lost;
    }
    first = s.queue.empty();
    s.queue.push_back(std::move(row));
  }
  // Only an empty queue has the writer waiting for a call; one gathering or
  // writing takes the rest as they come.
  if (first) s.wake.notify_one();
}

std::uint64_t CallLogWriter::written() const {
  std::lock_guard<std::mutex> g(shared_->lock);
  return shared_->written;
}

std::uint64_t CallLogWriter::lost() const {
  std::lock_guard<std::mutex> g(shared_->lock);
  return shared_->lost;
}

void CallLogWriter::close(std::chrono::milliseconds bound) {
  if (!thread_.joinable()) return;
  Shared& s = *shared_;
  std::unique_lock<std::mutex> g(s.lock);
  s.stopping = true;
  s.wake.notify_one();
  if (!s.done.wait_for(g, bound, [&s] { return s.finished; })) {
    // A disk that does not answer: its thread is left to finish alone.
    s.lost += s.queue.size();
    s.queue.clear();
    const std::uint64_t lost = s.lost;
    g.unlock();
    thread_.detach();
    noteWriteFailure(path_, "the disk did not take the last calls in time; " + std::to_string(lost) +
                                " calls not logged");
    return;
  }
  const std::uint64_t lost = s.lost;
  g.unlock();
  thread_.join();
  if (lost > 0) noteWriteFailure(path_, std::to_string(lost) + " calls not logged");
}

}  // namespace ltr
