// TRACKEVENTS: one JSON object a line, each line flushed as it is written,
// to a file (appended to) or to standard output ("-").
#pragma once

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

 private:
  std::FILE* out_;
  std::string name_;
  bool owned_;
  bool pipe_;  // a pipe or socket: its reader may go away
  bool failed_ = false;
};

}  // namespace ltr
