#include "capture/platform_wait.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "capture/interrupt_capture.h"
#include "capture/io_space.h"
#include "capture/platform_clock.h"

namespace ltr {

namespace {

// A file with no change of the pin would keep one pump going for ever.
constexpr std::size_t kMaxChangesPerPump = 1u << 16;

// The real-pace wait: one epoll set holding the capture threads' eventfd
// and the terminal. A pass of the main loop then costs one epoll_wait, with
// no per-call scan of the terminal and no read to clear the eventfd (it is
// edge-triggered: every write reports once; its count cannot fill up in any
// real run).
class ActivityWaiter {
 public:
  ActivityWaiter()
      : event_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    if (event_ >= 0 && epoll_ >= 0) {
      epoll_event e{};
      e.events = EPOLLIN | EPOLLET;
      e.data.fd = event_;
      if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, event_, &e) != 0) closeEpoll();
    } else {
      closeEpoll();
    }
  }

  void signal() {
    const std::uint64_t one = 1;
    if (event_ >= 0) (void)!::write(event_, &one, sizeof one);
  }

  int wait(int terminalFd, int timeoutMs) {
    if (epoll_ < 0) return pollWait(terminalFd, timeoutMs);
    watchTerminal(terminalFd);
    epoll_event ev[2];
    const int n = ::epoll_wait(epoll_, ev, 2, timeoutMs);
    int bits = 0;
    for (int i = 0; i < n; ++i) {
      if (ev[i].data.fd == event_) bits |= kActivityEdge;
      else if (ev[i].events & (EPOLLIN | EPOLLHUP)) bits |= kActivityKey;
    }
    return bits;
  }

 private:
  // A console that closes its terminal drops it from the set by itself; a
  // new one on a different descriptor replaces it here.
  void watchTerminal(int fd) {
    if (fd == terminal_) return;
    if (terminal_ >= 0) (void)::epoll_ctl(epoll_, EPOLL_CTL_DEL, terminal_, nullptr);
    terminal_ = -1;
    if (fd < 0) return;
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = fd;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) == 0 || errno == EEXIST) terminal_ = fd;
  }

  // Without an epoll set: poll both, and clear the eventfd by reading it.
  int pollWait(int terminalFd, int timeoutMs) {
    pollfd p[2] = {{event_, POLLIN, 0}, {terminalFd, POLLIN, 0}};
    const nfds_t count = terminalFd >= 0 ? 2 : 1;
    int bits = 0;
    if (::poll(p, count, timeoutMs) > 0) {
      if (p[0].revents & POLLIN) {
        std::uint64_t v = 0;
        (void)!::read(event_, &v, sizeof v);
        bits |= kActivityEdge;
      }
      if (count == 2 && (p[1].revents & (POLLIN | POLLHUP))) bits |= kActivityKey;
    }
    return bits;
  }

  void closeEpoll() {
    if (epoll_ >= 0) ::close(epoll_);
    epoll_ = -1;
  }

  int event_;
  int epoll_;
  int terminal_ = -1;
};

ActivityWaiter& activityWaiter() {
  static ActivityWaiter* w = new ActivityWaiter;  // capture threads may signal at exit
  return *w;
}

struct FileInput {
  PortInput* input;
  EmulatedUart* uart;
};

// Ports whose input the virtual clock drives; at most four.
int fileInputs(FileInput (&out)[4]) {
  IoSpace& io = ioSpace();
  int n = 0;
  for (int port = 1; port <= 4; ++port) {
    PortInput* in = io.input(port);
    if (in != nullptr && in->isFileInput()) out[n++] = {in, &io.uart(port)};
  }
  return n;
}

// The file input with the earliest next change, or -1.
int earliest(FileInput (&f)[4], int n, std::uint64_t& at) {
  int best = -1;
  for (int i = 0; i < n; ++i) {
    std::uint64_t t = 0;
    if (f[i].input->peekNext(t) && (best < 0 || t < at)) {
      best = i;
      at = t;
    }
  }
  return best;
}

}  // namespace

std::size_t pumpInputs(std::size_t samples) {
  PlatformClock& clock = platformClock();
  if (clock.pace() != Pace::fast || samples == 0) return 0;
  FileInput f[4];
  const int n = fileInputs(f);
  const EdgeRing& ring = edgeRing();
  std::size_t delivered = 0, stored = 0;
  while (stored < samples && delivered < kMaxChangesPerPump) {
    std::uint64_t at = 0;
    const int i = earliest(f, n, at);
    if (i < 0) break;
    const std::uint32_t before = ring.edgesSoFar();
    clock.advanceTo(at);
    f[i].input->deliverNext(*f[i].uart);
    ++delivered;
    if (ring.edgesSoFar() != before) ++stored;
  }
  return delivered;
}

bool inputFinished() {
  if (platformClock().pace() != Pace::fast) return false;
  FileInput f[4];
  const int n = fileInputs(f);
  std::uint64_t at = 0;
  return earliest(f, n, at) < 0;
}

void signalActivity() { activityWaiter().signal(); }

int waitForActivity(int terminalFd, int timeoutMs) {
  if (platformClock().pace() == Pace::fast) {
    int bits = 0;
    if (pumpInputs(1) > 0) bits |= kActivityEdge;
    if (terminalFd >= 0) {
      pollfd p{terminalFd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) bits |= kActivityKey;
    }
    return bits;
  }
  return activityWaiter().wait(terminalFd, timeoutMs);
}

int platformKeyWait(int terminalFd, int timeoutMs) { return waitForActivity(terminalFd, timeoutMs); }

}  // namespace ltr
