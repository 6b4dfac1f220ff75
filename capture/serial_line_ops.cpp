#include "capture/serial_line_ops.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

namespace ltr {

namespace {

constexpr int kWakeSignal = SIGUSR2;

void ignoreWake(int) {}

// Without SA_RESTART the signal makes a blocked TIOCMIWAIT return EINTR.
void installWakeHandler() {
  static const bool done = [] {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = ignoreWake;
    sigemptyset(&sa.sa_mask);
    sigaction(kWakeSignal, &sa, nullptr);
    return true;
  }();
  (void)done;
}

class SystemLineOps : public SerialLineOps {
 public:
  SystemLineOps() { installWakeHandler(); }
  int waitChange(int fd, int lines) override { return ::ioctl(fd, TIOCMIWAIT, lines); }
  int getLines(int fd, int& bits) override { return ::ioctl(fd, TIOCMGET, &bits); }
  int changeCount(int fd, long& count) override {
    serial_icounter_struct c{};
    if (::ioctl(fd, TIOCGICOUNT, &c) != 0) return -1;
    count = static_cast<long>(c.cts) + c.dsr + c.rng + c.dcd;
    return 0;
  }
  int setLines(int fd, int set, int clear) override {
    if (set && ::ioctl(fd, TIOCMBIS, &set) != 0) return -1;
    if (clear && ::ioctl(fd, TIOCMBIC, &clear) != 0) return -1;
    return 0;
  }
  void interruptWait(pthread_t thread) override { pthread_kill(thread, kWakeSignal); }
  void retire(int fd) override {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    (void)::dup3(null, fd, O_CLOEXEC);
    ::close(null);
  }
};

}  // namespace

SerialLineOps& systemSerialLineOps() {
  static SystemLineOps* ops = new SystemLineOps;
  return *ops;
}

}  // namespace ltr
