#include "config/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/stop_request.h"

namespace ltr {

namespace {

FileRead unreadable(const char* path, const std::string& reason) {
  FileRead r;
  r.result = FileRead::Result::unreadable;
  r.problem = std::string(path) + ": " + reason;
  return r;
}

const char* kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string tooLarge(std::size_t limit) {
  const std::string size =
      limit >= (1u << 20) ? std::to_string(limit >> 20) + " MB" : std::to_string(limit) + " bytes";
  return "larger than " + size + ", not read";
}

}  // namespace

FileRead readUserFile(const char* path, std::size_t limit, bool regularOnly) {
  if (path == nullptr || path[0] == '\0') return {};
  // Non-blocking, so that a FIFO without a writer cannot hold the open.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    return unreadable(path, std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return unreadable(path, std::strerror(e));
  }
  const bool regular = S_ISREG(st.st_mode);
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return unreadable(path, std::strerror(EISDIR));
  }
  if (!regular && regularOnly) {
    ::close(fd);
    return unreadable(path, std::string(kindOf(st.st_mode)) + ", not read");
  }
  if (regular && static_cast<unsigned long long>(st.st_size) > limit) {
    ::close(fd);
    return unreadable(path, tooLarge(limit));
  }
  if (!regular) {
    // A pipe given on purpose: read it as it comes, within the bound.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  FileRead r;
  r.result = FileRead::Result::read;
  char buf[65536];
  for (;;) {
    if (stopRequestSignal() != 0) {
      ::close(fd);
      return unreadable(path, "reading stopped by a signal");
    }
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return unreadable(path, std::strerror(e));
    }
    if (r.content.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      return unreadable(path, tooLarge(limit));
    }
    r.content.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return r;
}

UserFileInput::UserFileInput(const char* path, std::size_t limit, bool regularOnly)
    : read_(readUserFile(path, limit, regularOnly)) {
  if (read_.result != FileRead::Result::read) return;
  // fmemopen of zero bytes is refused on some systems; an empty file reads as nothing.
  if (read_.content.empty()) return;
  file_ = ::fmemopen(read_.content.data(), read_.content.size(), "r");
  if (file_ == nullptr) {
    read_.result = FileRead::Result::unreadable;
    read_.problem = std::string(path) + ": " + std::strerror(errno);
  }
}

UserFileInput::~UserFileInput() {
  if (file_ != nullptr) std::fclose(file_);
}

}  // namespace ltr
