#include "capture/edge_log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "capture/platform_notice.h"
#include "console/stop_request.h"
#include "console/write_failure.h"

namespace ltr {

EdgeLogReader::~EdgeLogReader() {
  if (fd_ >= 0) ::close(fd_);
}

// Opened without blocking, so a FIFO with no writer yet does not hold up
// start-up; its reads then wait beside the stop request.
bool EdgeLogReader::open(const std::string& path, std::string& error) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = path + ": " + std::strerror(EISDIR);
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    fifo_ = S_ISFIFO(st.st_mode);
  }
  return true;
}

// A FIFO reads as ended until its first writer comes; later, the end is real.
bool EdgeLogReader::awaitData() {
  if (fifo_ && !heardWriter_ && !saidWaiting_) {
    saidWaiting_ = true;
    platformNotice(path_ + ": a FIFO; waiting for a program to write to it");
  }
  short revents = 0;
  if (!waitInputOrStop(fd_, kWaitSliceMs, revents)) {
    stopped_ = true;
    return false;
  }
  // A writer that came and went without a word: its end is the end.
  if (revents & POLLHUP) heardWriter_ = true;
  return true;
}

bool EdgeLogReader::fill() {
  if (eof_ || fd_ < 0) return false;
  if (pos_ > 0) {
    std::memmove(buf_, buf_ + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
  }
  for (;;) {
    if (stopRequestSignal() != 0) {
      stopped_ = true;
      break;
    }
    const ssize_t n = ::read(fd_, buf_ + len_, sizeof buf_ - len_);
    if (n > 0) {
      heardWriter_ = true;
      len_ += static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0 && !(fifo_ && !heardWriter_)) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      readError_ = path_ + ": " + std::strerror(errno);
      break;
    }
    if (!awaitData()) break;
  }
  eof_ = true;
  return false;
}

bool EdgeLogReader::next(EdgeLogEntry& entry) {
  for (;;) {
    const char* begin = buf_ + pos_;
    std::size_t avail = len_ - pos_;
    const char* nl = static_cast<const char*>(std::memchr(begin, '\n', avail));
    if (nl == nullptr) {
      if (avail > kMaxLine) {
        // Too long to be a line of ours: drop what there is, skip to its end.
        if (!skipping_) ++malformed_;
        skipping_ = true;
        pos_ = len_;
        if (!fill()) return false;
        continue;
      }
      if (fill()) continue;
      begin = buf_ + pos_;  // fill may have moved the rest to the front
      avail = len_ - pos_;
      if (avail == 0) return false;
    }
    const char* end = nl ? nl : buf_ + len_;  // the last line may lack its newline
    pos_ = static_cast<std::size_t>(end - buf_) + (nl ? 1 : 0);
    if (skipping_) {
      skipping_ = false;
      continue;
    }
    if (static_cast<std::size_t>(end - begin) > kMaxLine) {
      ++malformed_;
      continue;
    }
    bool comment = false;
    if (parseLine(begin, end, entry, comment)) {
      ++entries_;
      return true;
    }
    if (!comment) ++malformed_;
  }
}

bool EdgeLogReader::parseLine(const char* p, const char* end, EdgeLogEntry& entry,
                              bool& comment) {
  comment = false;
  if (end > p && end[-1] == '\r') --end;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p == end || *p == '#') {
    comment = true;  // blank lines count as nothing, too
    return false;
  }
  std::uint64_t v = 0;
  const char* digits = p;
  while (p < end && *p >= '0' && *p <= '9') {
    v = v * 10 + static_cast<unsigned>(*p - '0');
    if (v > 0x7FFFFFFFu) return false;
    ++p;
  }
  if (p == digits || p == end || (*p != ' ' && *p != '\t')) return false;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p == end || (*p != '0' && *p != '1')) return false;
  const bool level = *p++ == '1';
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p != end) return false;
  entry.interval = static_cast<std::uint32_t>(v);
  entry.level = level;
  return true;
}

bool writeEdgeLine(std::FILE* file, std::uint64_t interval, bool level, bool before) {
  for (; interval > kMaxLogInterval; interval -= kMaxLogInterval)
    if (std::fprintf(file, "%u %d\n", kMaxLogInterval, before ? 1 : 0) < 0) return false;
  return std::fprintf(file, "%llu %d\n", static_cast<unsigned long long>(interval), level ? 1 : 0) >= 0;
}

EdgeLogWriter::EdgeLogWriter(std::FILE* file, std::uint64_t startCounts, std::string path)
    : file_(file), path_(std::move(path)), previous_(startCounts) {
  if (file_ && std::fputs("# edge log: interval (timer counts) and level after the edge\n", file_) < 0) failed();
}

void EdgeLogWriter::failed() {
  if (!failed_) noteWriteFailure(path_, errno);
  failed_ = true;
}

EdgeLogWriter::~EdgeLogWriter() { close(); }

void EdgeLogWriter::record(bool level, std::uint64_t counts) {
  if (file_ == nullptr || failed_) return;
  // A time stamp behind the one before (never expected) counts as no time.
  const std::uint64_t interval = counts >= previous_ ? counts - previous_ : 0;
  previous_ = std::max(previous_, counts);
  if (!writeEdgeLine(file_, interval, level, level_)) failed();
  level_ = level;
}

void EdgeLogWriter::close() {
  if (file_ == nullptr) return;
  if (std::fflush(file_) != 0) failed();
  if (std::fclose(file_) != 0) failed();
  file_ = nullptr;
}

}  // namespace ltr
