#include "config/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace ltr {

int FileOps::readAll(const char* path, std::string& out) {
  out.clear();
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = -errno;
      ::close(fd);
      return e;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return 0;
}

int FileOps::copyMode(const char* from, int fd) {
  struct stat st {};
  if (::stat(from, &st) != 0) return errno == ENOENT ? 0 : -errno;
  return ::fchmod(fd, st.st_mode & 07777) == 0 ? 0 : -errno;
}

namespace {

int result(int rc) { return rc < 0 ? -errno : rc; }

class SystemFileOps final : public FileOps {
 public:
  int create(const char* path) override {
    return result(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  }
  long write(int fd, const char* data, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::write(fd, data, size);
      if (n >= 0) return static_cast<long>(n);
      if (errno != EINTR) return -errno;
    }
  }
  int flush(int fd) override { return result(::fsync(fd)); }
  // After close(2) fails the descriptor is gone all the same: no retry.
  int close(int fd) override { return result(::close(fd)); }
  int rename(const char* from, const char* to) override { return result(std::rename(from, to)); }
  int link(const char* from, const char* to) override { return result(::link(from, to)); }
  int remove(const char* path) override { return result(::unlink(path)); }
  bool exists(const char* path) override {
    // Only a name known to be free counts as absent: a save must not
    // replace a file it could not see without keeping its backup.
    struct stat st {};
    return ::lstat(path, &st) == 0 || errno != ENOENT;
  }
  int syncFolder(const char* folder) override {
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    const int rc = result(::fsync(fd));
    ::close(fd);
    return rc;
  }
};

}  // namespace

FileOps& systemFileOps() {
  // Never destroyed: the exit handlers save through it after the statics
  // made since their registration are gone.
  static SystemFileOps* ops = new SystemFileOps;
  return *ops;
}

}  // namespace ltr
