#include "events/stream_sink.h"

#include <cerrno>
#include <cstring>

#include "capture/platform_notice.h"

namespace ltr {

std::unique_ptr<StreamSink> StreamSink::open(const std::string& path) {
  if (path == "-") return std::make_unique<StreamSink>(stdout, "standard output", false);
  std::FILE* f = std::fopen(path.c_str(), "ae");
  if (f == nullptr) {
    platformNotice("TRACKEVENTS=" + path + ": " + std::strerror(errno) + "; no event stream");
    return nullptr;
  }
  return std::make_unique<StreamSink>(f, path, true);
}

StreamSink::StreamSink(std::FILE* out, std::string name, bool owned)
    : out_(out), name_(std::move(name)), owned_(owned) {}

StreamSink::~StreamSink() { close(); }

void StreamSink::write(const PublishedEvent& e) {
  if (out_ == nullptr || failed_) return;
  const bool ok = std::fwrite(e.line.data(), 1, e.line.size(), out_) == e.line.size() &&
                  std::fputc('\n', out_) != EOF && std::fflush(out_) == 0;
  if (!ok) {
    failed_ = true;  // a full disk or a closed pipe: said once, the run goes on
    platformNotice("TRACKEVENTS=" + name_ + ": " + std::strerror(errno) + "; events no longer written");
  }
}

void StreamSink::close() {
  if (out_ == nullptr) return;
  if (owned_) std::fclose(out_);
  else std::fflush(out_);
  out_ = nullptr;
}

}  // namespace ltr
