// TRACKEVENTS: one JSON object a line, each line flushed as it is written,
// to a file (appended to) or to standard output ("-"). Only whole lines:
// a line the disk has no room for is cut back off the file, the events
// meanwhile are counted as lost, and writing resumes when there is room
// again. A run starts on a line of its own, even after a file that ends
// in the middle of one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "events/event.h"

namespace ltr {

class StreamSink final : public EventSink {
 public:
  // Null, with a notice, when the file cannot be opened.
  static std::unique_ptr<StreamSink> open(const std::string& path);
  StreamSink(std::FILE* out, std::string name, bool owned);
  ~StreamSink() override;
  StreamSink(const StreamSink&) = delete;
  StreamSink& operator=(const StreamSink&) = delete;

  void write(const PublishedEvent& event) override;
  void close() override;

  std::uint64_t lost() const { return lost_; }

 private:
  // All of `bytes` or, as far as a regular file allows, none of them.
  bool writeWhole(const std::string& bytes, int& error);

  std::FILE* out_;
  std::string name_;
  bool owned_;
  bool pipe_;     // a pipe or socket: its reader may go away
  bool regular_;  // a file a broken line can be cut off again
  bool append_;
  bool midLine_;         // what is there ends inside a line
  bool gone_ = false;    // the reader went away: nothing more is written
  bool failing_ = false;
  std::uint64_t written_ = 0, lost_ = 0, lostNow_ = 0;
};

}  // namespace ltr
