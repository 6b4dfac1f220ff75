#include "events/stream_sink.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool isRegular(std::FILE* f) {
  struct stat st{};
  return f != nullptr && ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

bool isAppending(std::FILE* f) {
  if (f == nullptr) return false;
  const int flags = ::fcntl(::fileno(f), F_GETFL);
  return flags >= 0 && (flags & O_APPEND) != 0;
}

// Where the next byte goes in a regular file; -1 when it cannot be told.
off_t writePosition(int fd, bool append) {
  if (!append) return ::lseek(fd, 0, SEEK_CUR);
  struct stat st{};
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

// The file before this run ends inside a line (a run cut short, another
// program): read through a descriptor of its own, as appending is write-only.
bool endsInsideALine(std::FILE* f, bool append) {
  if (f == nullptr) return false;
  const int fd = ::fileno(f);
  const off_t at = writePosition(fd, append);
  if (at <= 0) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int reader = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (reader < 0) return false;
  char last = '\n';
  const bool read = ::pread(reader, &last, 1, at - 1) == 1;
  ::close(reader);
  return read && last != '\n';
}

// What the next write can still hope for: a full disk may have room again
// later, a reader that went away never comes back.
bool lastsForever(int error) { return error == EPIPE || error == EBADF || error == EINVAL; }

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
    : out_(out),
      name_(std::move(name)),
      owned_(owned),
      pipe_(isPipe(out)),
      regular_(isRegular(out)),
      append_(isAppending(out)),
      midLine_(regular_ && endsInsideALine(out, append_)) {}

StreamSink::~StreamSink() { close(); }

bool StreamSink::writeWhole(const std::string& bytes, int& error) {
  if (std::fflush(out_) != 0) {  // anything else written through the stream goes first
    error = errno;
    return false;
  }
  const int fd = ::fileno(out_);
  const off_t start = regular_ ? writePosition(fd, append_) : -1;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    error = n < 0 ? errno : EIO;
    break;
  }
  if (done == bytes.size()) return true;
  if (done > 0) {
    // Part of a line went in: cut it off again; where that cannot be done,
    // the next line starts a line of its own.
    const bool cut = start >= 0 && ::ftruncate(fd, start) == 0 && (append_ || ::lseek(fd, start, SEEK_SET) == start);
    if (!cut) midLine_ = true;
  }
  return false;
}

void StreamSink::write(const PublishedEvent& e) {
  if (out_ == nullptr) return;
  if (gone_) {
    ++lost_;
    return;
  }
  const PipeSignalHeld held(pipe_);
  std::string bytes;
  bytes.reserve(e.line.size() + 2);
  if (midLine_) bytes += '\n';
  bytes += e.line;
  bytes += '\n';
  int error = 0;
  if (writeWhole(bytes, error)) {
    midLine_ = false;
    ++written_;
    if (failing_) {
      failing_ = false;
      platformNotice("TRACKEVENTS=" + name_ + ": written again; " + std::to_string(lostNow_) +
                     " events lost meanwhile");
      lostNow_ = 0;
    }
    return;
  }
  ++lost_;
  ++lostNow_;
  if (lastsForever(error)) {
    gone_ = true;
    noteWriteFailure(name_, error);
    platformNotice("TRACKEVENTS=" + name_ + ": " + std::strerror(error) + "; events no longer written");
  } else if (!failing_) {
    // A full disk: the run goes on, and each event tries again.
    failing_ = true;
    noteWriteFailure(name_, error);
    platformNotice("TRACKEVENTS=" + name_ + ": " + std::strerror(error) +
                   "; events are lost until it can be written again");
  }
}

void StreamSink::close() {
  if (out_ == nullptr) return;
  {
    const PipeSignalHeld held(pipe_);
    if (owned_)
      std::fclose(out_);
    else
      std::fflush(out_);
  }
  out_ = nullptr;
  if (lost_ > 0)
    platformNotice("TRACKEVENTS=" + name_ + ": " + std::to_string(lost_) + " of " +
                   std::to_string(lost_ + written_) + " events lost");
}

}  // namespace ltr
