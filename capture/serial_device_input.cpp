#include "capture/serial_device_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "capture/no_input.h"
#include "capture/platform_clock.h"
#include "capture/platform_notice.h"
#include "capture/platform_wait.h"

namespace ltr {

namespace {

struct SpeedRow {
  double baud;
  speed_t speed;
};

constexpr SpeedRow kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

constexpr int kWatchedLines = TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RNG;

struct LineRow {
  int tiocm;
  std::uint8_t msr;
};
constexpr LineRow kLines[] = {
    {TIOCM_CTS, kMsrCts}, {TIOCM_DSR, kMsrDsr}, {TIOCM_RNG, kMsrRi}, {TIOCM_CD, kMsrDcd}};

std::uint8_t msrBits(int tiocm) {
  std::uint8_t b = 0;
  for (const LineRow& r : kLines)
    if (tiocm & r.tiocm) b |= r.msr;
  return b;
}

}  // namespace

unsigned termiosSpeed(double baud) {
  const SpeedRow* best = &kSpeeds[0];
  for (const SpeedRow& r : kSpeeds)
    if (std::fabs(r.baud - baud) < std::fabs(best->baud - baud)) best = &r;
  return static_cast<unsigned>(best->speed);
}

SerialDeviceInput::SerialDeviceInput(std::string portName, std::string path, int fd,
                                     SerialLineOps& ops)
    : portName_(std::move(portName)), path_(std::move(path)), fd_(fd), ops_(ops) {}

SerialDeviceInput::~SerialDeviceInput() {
  stop();
  ::close(fd_);
}

std::string SerialDeviceInput::describe() const { return path_ + " (serial device)"; }

void SerialDeviceInput::reportOnce(std::atomic<bool>& flag, const std::string& what, int err) {
  if (flag.exchange(true)) return;
  platformNotice(portName_ + ": " + path_ + ": " + what + std::strerror(err));
}

void applyLineFormat(termios& t, const LineFormat& f) {
  ::cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
  static constexpr tcflag_t kSize[4] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= CLOCAL | CREAD | kSize[(f.dataBits - 5) & 3];
  if (f.stopBits == 2) t.c_cflag |= CSTOPB;
  switch (f.parity) {
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'E': t.c_cflag |= PARENB; break;
    case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  const auto speed = static_cast<speed_t>(termiosSpeed(f.baud()));
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
}

void SerialDeviceInput::setLineFormat(const LineFormat& f) {
  if (f.divisor == 0) return;
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) {
    reportOnce(formatReported_, "cannot set the line format: ", errno);
    return;
  }
  applyLineFormat(t, f);
  if (::tcsetattr(fd_, TCSANOW, &t) != 0)
    reportOnce(formatReported_, "cannot set the line format: ", errno);
}

void SerialDeviceInput::setModemControl(std::uint8_t mcr) {
  const int dtr = (mcr & 0x01) ? TIOCM_DTR : 0;
  const int rts = (mcr & 0x02) ? TIOCM_RTS : 0;
  const int set = dtr | rts;
  const int clear = (TIOCM_DTR | TIOCM_RTS) & ~set;
  if (ops_.setLines(fd_, set, clear) != 0)
    reportOnce(linesReported_, "cannot set DTR and RTS: ", errno);
}

void SerialDeviceInput::transmit(std::uint8_t byte) {
  if (writeFailed_) return;
  for (;;) {
    const ssize_t n = ::write(fd_, &byte, 1);
    if (n == 1) return;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, -1);  // the transmitter is busy: wait, as the UART would
      continue;
    }
    writeFailed_ = true;
    reportOnce(writeReported_, "cannot send: ", n < 0 ? errno : EIO);
    return;
  }
}

void SerialDeviceInput::deliverState(ModemLines& lines) {
  int bits = 0;
  if (ops_.getLines(watchFd_, bits) != 0) return;
  lines.modemInputs(kMsrInputs, msrBits(bits), platformClock().counts());
  signalActivity();
}

// The wait ends only at a change after it has begun: one that comes while
// the lines are read and handed on would wait for the next. The driver's
// change count, taken before each reading and again just before the wait,
// catches it where the driver keeps one.
void SerialDeviceInput::run(ModemLines& lines) {
  long counted = 0;
  const bool counting = ops_.changeCount(watchFd_, counted) == 0;
  deliverState(lines);
  while (!stopping_) {
    long now = 0;
    if (counting && ops_.changeCount(watchFd_, now) == 0 && now != counted) {
      counted = now;
      deliverState(lines);
      continue;
    }
    if (ops_.waitChange(watchFd_, kWatchedLines) != 0) {
      if (stopping_) break;
      if (errno == EINTR) continue;  // a signal for someone else
      reportOnce(watchReported_, "cannot watch the modem inputs: ", errno);
      break;
    }
    if (counting) (void)ops_.changeCount(watchFd_, counted);
    deliverState(lines);
  }
}

void SerialDeviceInput::start(ModemLines& lines) {
  if (thread_.joinable() || stopping_) return;
  watchFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (watchFd_ < 0) {
    reportOnce(watchReported_, "cannot watch the modem inputs: ", errno);
    return;
  }
  thread_ = std::thread([this, &lines] { run(lines); });
}

// The thread may be anywhere between reading the lines and entering its
// wait. Retiring its descriptor first makes a wait not yet begun fail at
// once; the signal after it ends a wait already begun. Neither is lost.
void SerialDeviceInput::stop() {
  stopping_ = true;
  if (!thread_.joinable()) return;
  ops_.retire(watchFd_);
  ops_.interruptWait(thread_.native_handle());
  thread_.join();
  ::close(watchFd_);
  watchFd_ = -1;
}

std::unique_ptr<PortInput> makeSerialDeviceInput(const std::string& portName,
                                                 const std::string& path, SerialLineOps& ops) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    platformNotice(portName + ": " + path + ": " + std::strerror(err));
    return std::make_unique<NoInput>(path + ": " + std::strerror(err), path + ": " + std::strerror(err));
  }
  termios t{};
  if (::tcgetattr(fd, &t) != 0) {
    const int err = errno;
    ::close(fd);
    platformNotice(portName + ": " + path + ": not a serial port: " + std::strerror(err));
    return std::make_unique<NoInput>(path + ": not a serial port",
                                     path + ": not a serial port: " + std::strerror(err));
  }
  return std::make_unique<SerialDeviceInput>(portName, path, fd, ops);
}

}  // namespace ltr
