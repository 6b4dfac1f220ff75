#include "events/stream_sink.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "capture/platform_notice.h"
#include "console/write_failure.h"

namespace ltr {

std::unique_ptr<StreamSink> StreamSink::open(const std::string& path) {
  if (path == "-") return std::make_unique<StreamSink>(stdout, "standard output", false);
  std::FILE* f = std::fopen(path.c_str(), "ae");
  if (f == nullptr) {
    const std::string text = "TRACKEVENTS=" + path + ": " + std::strerror(errno) + "; no event stream";
    platformNotice(text);
    noteWriteFailureText(path, text, true);
    return nullptr;
  }
  return std::make_unique<StreamSink>(f, path, true);
}

namespace {

bool isPipe(std::FILE* f) {
  struct stat st{};
  return f != nullptr && ::fstat(::fileno(f), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// A reader that goes away (jq ended, `| head`) must not end the run with
// SIGPIPE: the signal is held while the line is written, and one it raised
// is taken back before it is let through.
class PipeSignalHeld {
 public:
  explicit PipeSignalHeld(bool active) : active_(active) {
    if (!active_) return;
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~PipeSignalHeld() {
    if (!active_) return;
    if (!wasPending_) {
      const timespec none{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  bool active_;
  bool wasPending_ = false;
  sigset_t pipe_{}, old_{};
};

}  // namespace

StreamSink::StreamSink(std::FILE* out, std::string name, bool owned)
    : out_(out), name_(std::move(name)), owned_(owned), pipe_(isPipe(out)) {}

StreamSink::~StreamSink() { close(); }

void StreamSink::write(const PublishedEvent& e) {
  if (out_ == nullptr || failed_) return;
  const PipeSignalHeld held(pipe_);
  const bool ok = std::fwrite(e.line.data(), 1, e.line.size(), out_) == e.line.size() &&
                  std::fputc('\n', out_) != EOF && std::fflush(out_) == 0;
  if (!ok) {
    failed_ = true;  // a full disk or a closed pipe: said once, the run goes on
    platformNotice("TRACKEVENTS=" + name_ + ": " + std::strerror(errno) + "; events no longer written");
  }
}

void StreamSink::close() {
  if (out_ == nullptr) return;
  const PipeSignalHeld held(pipe_);
  if (owned_)
    std::fclose(out_);
  else
    std::fflush(out_);
  out_ = nullptr;
}

}  // namespace ltr
