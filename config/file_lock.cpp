#include "config/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ltr {

namespace {

struct flock wholeFile(short type) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = 0;
  l.l_len = 0;
  return l;
}

// Only a regular file is one program's own: a log sent to a device
// (/dev/null, /dev/full) or a pipe may be shared by any number of them.
bool lockable(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

pid_t holderOf(int fd) {
  struct flock l = wholeFile(F_WRLCK);
  if (::fcntl(fd, F_GETLK, &l) != 0 || l.l_type == F_UNLCK) return 0;
  return l.l_pid;
}

}  // namespace

pid_t lockHolder(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  const pid_t holder = lockable(fd) ? holderOf(fd) : 0;
  ::close(fd);
  return holder;
}

bool lockForWriting(int fd, pid_t& holder) {
  holder = 0;
  if (!lockable(fd)) return true;
  struct flock l = wholeFile(F_WRLCK);
  if (::fcntl(fd, F_SETLK, &l) == 0) return true;
  if (errno != EACCES && errno != EAGAIN) return true;  // a file system without locks: write anyway
  holder = holderOf(fd);
  return false;
}

int takeFolderLock(const char* path, pid_t& holder) {
  holder = 0;
  const int fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return -1;
  if (!lockForWriting(fd, holder)) {
    ::close(fd);
    return -1;
  }
  const std::string text = std::to_string(static_cast<long>(::getpid())) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, text.data(), text.size(), 0);
  return fd;
}

}  // namespace ltr
