// The tracker's writer of the call log: the main loop hands it finished
// calls and never waits on the disk; a thread of its own opens the database
// and writes whatever has gathered in one transaction. A database that
// cannot be opened or written is said once as an output that failed
// ("calls.db: reason"), and the run goes on.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "calllog/call_row.h"

namespace ltr {

class CallLogWriter {
 public:
  explicit CallLogWriter(std::string path);
  ~CallLogWriter();
  CallLogWriter(const CallLogWriter&) = delete;
  CallLogWriter& operator=(const CallLogWriter&) = delete;

  // Main loop: queues the call and wakes the writer.
  void add(CallRow row);
  // Shutdown: what is queued gets up to `bound` to be written; what is
  // left then is counted as lost and said. Idempotent.
  void close(std::chrono::milliseconds bound = std::chrono::seconds(3));

  const std::string& path() const { return path_; }
  // Rows committed so far, and rows that never will be.
  std::uint64_t written() const;
  std::uint64_t lost() const;

 private:
  struct Shared;

  std::string path_;
  // The writer thread holds it too, so that one left behind by a disk that
  // does not answer touches nothing that has gone.
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace ltr
