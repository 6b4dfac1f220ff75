#include "capture/platform_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "capture/interrupt_capture.h"
#include "capture/io_space.h"
#include "capture/platform_clock.h"

namespace ltr {

namespace {

// A file with no change of the pin would keep one pump going for ever.
constexpr std::size_t kMaxChangesPerPump = 1u << 16;

int activityFd() {
  static const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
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

void signalActivity() {
  const std::uint64_t one = 1;
  const int fd = activityFd();
  if (fd >= 0) (void)!::write(fd, &one, sizeof one);
}

int waitForActivity(int terminalFd, int timeoutMs) {
  int bits = 0;
  if (platformClock().pace() == Pace::fast) {
    if (pumpInputs(1) > 0) bits |= kActivityEdge;
    if (terminalFd >= 0) {
      pollfd p{terminalFd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) bits |= kActivityKey;
    }
    return bits;
  }
  pollfd p[2] = {{activityFd(), POLLIN, 0}, {terminalFd, POLLIN, 0}};
  const nfds_t count = terminalFd >= 0 ? 2 : 1;
  if (::poll(p, count, timeoutMs) > 0) {
    if (p[0].revents & POLLIN) {
      std::uint64_t v = 0;
      (void)!::read(p[0].fd, &v, sizeof v);
      bits |= kActivityEdge;
    }
    if (count == 2 && (p[1].revents & (POLLIN | POLLHUP))) bits |= kActivityKey;
  }
  return bits;
}

void platformKeyWait(int terminalFd, int timeoutMs) { (void)waitForActivity(terminalFd, timeoutMs); }

}  // namespace ltr
