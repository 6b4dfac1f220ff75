#include "console/stop_request.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace ltr {

namespace {

// Reached from the signal handler, so plain globals; the atomics are lock-free.
std::atomic<int> gSignal{0};
std::atomic<int> gFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void prepareStopRequest() {
  if (gFd.load() >= 0) return;
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  int expected = -1;
  if (fd >= 0 && !gFd.compare_exchange_strong(expected, fd)) ::close(fd);
}

void noteStopRequest(int signal) {
  gSignal.store(signal);
  const int fd = gFd.load();
  const std::uint64_t one = 1;
  if (fd >= 0) (void)!::write(fd, &one, sizeof one);
}

int stopRequestSignal() { return gSignal.load(); }

int stopRequestFd() { return gFd.load(); }

void clearStopRequest() {
  gSignal.store(0);
  const int fd = gFd.load();
  std::uint64_t count = 0;
  if (fd >= 0) (void)!::read(fd, &count, sizeof count);
}

bool waitInputOrStop(int fd, int timeoutMs, short& revents) {
  revents = 0;
  if (stopRequestSignal() != 0) return false;
  pollfd p[2] = {{fd, POLLIN, 0}, {stopRequestFd(), POLLIN, 0}};
  const nfds_t count = p[1].fd >= 0 ? 2 : 1;
  if (::poll(p, count, timeoutMs) <= 0) return stopRequestSignal() == 0;
  if (count == 2 && p[1].revents != 0) return false;
  revents = p[0].revents;
  return true;
}

}  // namespace ltr
