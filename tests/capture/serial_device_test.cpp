#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <set>
#include <fstream>
#include <mutex>
#include <thread>

#include "capture/comport.h"
#include "capture/interrupt_capture.h"
#include "capture/no_input.h"
#include "capture/platform_notice.h"
#include "capture/serial_device_input.h"
#include "tests/capture/capture_fixture.h"

namespace ltr {
namespace {

struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    path = ptsname(master);
  }
  ~Pty() { close(master); }
  std::string readBytes(std::size_t n) {
    std::string out;
    while (out.size() < n) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      char buf[64];
      const ssize_t k = read(master, buf, sizeof buf);
      if (k <= 0) break;
      out.append(buf, static_cast<std::size_t>(k));
    }
    return out;
  }
  int master;
  std::string path;
};

termios slaveSettings(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(fd, &t);
  close(fd);
  return t;
}

TEST(SerialDevice, LineSettingsAndTransmittedBytesOnAPseudoTerminal) {
  Pty pty;
  test::AttachedInput input(1, makeSerialDeviceInput("COM1", pty.path));
  comport c(1);
  termios t = slaveSettings(pty.path);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(t.c_cflag & PARENB, 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(t.c_lflag & ICANON, 0u) << "raw";

  // A pseudo-terminal keeps speed and stop bits; it forces 8 bits, no parity.
  c.setBaud(4800);
  c.setStopBits(0);
  t = slaveSettings(pty.path);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);

  const std::string cmd = "FE\r\n\x00\xff";
  for (char ch : std::string(cmd.data(), 6)) c.sendByte(static_cast<std::uint8_t>(ch));
  EXPECT_EQ(pty.readBytes(6), std::string(cmd.data(), 6));
}

TEST(SerialDevice, LineFormatTable) {
  struct Row {
    LineFormat f;
    tcflag_t size, parity;
    bool twoStops;
    speed_t speed;
  };
  const Row rows[] = {
      {{12, 8, 2, 'N'}, CS8, 0, true, B9600},
      {{24, 7, 1, 'O'}, CS7, PARENB | PARODD, false, B4800},
      {{3, 5, 1, 'E'}, CS5, PARENB, false, B38400},
      {{1, 6, 2, 'M'}, CS6, PARENB | PARODD | CMSPAR, true, B115200},
      {{96, 8, 1, 'S'}, CS8, PARENB | CMSPAR, false, B1200},
  };
  for (const Row& r : rows) {
    termios t{};
    t.c_cflag = CRTSCTS | PARENB | CS5;  // whatever was there before
    applyLineFormat(t, r.f);
    EXPECT_EQ(t.c_cflag & CSIZE, r.size) << r.f.divisor;
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), r.parity) << r.f.divisor;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, r.twoStops);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(cfgetospeed(&t), r.speed);
  }
}

TEST(SerialDevice, SpeedTablePicksTheNearestStandardRate) {
  EXPECT_EQ(termiosSpeed(9600), static_cast<unsigned>(B9600));
  EXPECT_EQ(termiosSpeed(115200), static_cast<unsigned>(B115200));
  EXPECT_EQ(termiosSpeed(16457), static_cast<unsigned>(B19200));  // divisor 7
  EXPECT_EQ(termiosSpeed(1.75), static_cast<unsigned>(B50));
}

TEST(SerialDevice, AbsentOrNonSerialPathsAreNamedWithTheReason) {
  const std::string file = ::testing::TempDir() + "capture_not_a_tty_" + std::to_string(::getpid());
  std::ofstream(file) << "x";
  struct Row {
    std::string path, notice;
  };
  const Row rows[] = {
      {"/dev/nonexistent-ttyUSB9", "COM2: /dev/nonexistent-ttyUSB9: No such file or directory"},
      {file, "COM2: " + file + ": not a serial port: Inappropriate ioctl for device"},
  };
  for (const Row& r : rows) {
    auto in = makeSerialDeviceInput("COM2", r.path);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(platformNotices().back(), r.notice);
    in->transmit('x');  // accepted and dropped
  }
}

// Modem lines as a test sets them, with the kernel's rules for waiting:
// waitChange returns when they change; interruptWait ends a wait in
// progress and, like a signal, is lost on a thread not yet in one; a
// retired descriptor fails every later call at once.
class FakeLineOps : public SerialLineOps {
 public:
  void set(int bits) {
    {
      std::lock_guard<std::mutex> g(m);
      lines = bits;
      ++changes;
    }
    cv.notify_all();
  }
  int waitChange(int fd, int) override {
    // The way into the wait, where a signal finds no wait to end.
    for (int i = entrySpins.load(); i > 0; --i) std::this_thread::yield();
    std::unique_lock<std::mutex> g(m);
    if (retired.count(fd) != 0) {
      errno = ENOTTY;
      return -1;
    }
    ++waiting;
    const int seen = changes;
    cv.wait(g, [&] { return changes != seen || interrupted || released; });
    --waiting;
    if (interrupted || released) {
      interrupted = false;
      errno = EINTR;
      return -1;
    }
    return 0;
  }
  int getLines(int fd, int& bits) override {
    std::lock_guard<std::mutex> g(m);
    if (retired.count(fd) != 0) {
      errno = ENOTTY;
      return -1;
    }
    bits = lines;
    if (changeAfterRead != 0) {  // the line moves just after it was read
      lines ^= changeAfterRead;
      ++changes;
      changeAfterRead = 0;
    }
    return 0;
  }
  int changeCount(int fd, long& count) override {
    std::lock_guard<std::mutex> g(m);
    if (!counts || retired.count(fd) != 0) return -1;
    count = changes;
    return 0;
  }
  int setLines(int, int s, int c) override {
    std::lock_guard<std::mutex> g(m);
    control = (control | s) & ~c;
    return 0;
  }
  void interruptWait(pthread_t) override {
    {
      std::lock_guard<std::mutex> g(m);
      if (waiting > 0) interrupted = true;
    }
    cv.notify_all();
  }
  void retire(int fd) override {
    std::lock_guard<std::mutex> g(m);
    retired.insert(fd);
  }
  // The retired descriptors have been closed; their numbers may come again.
  void forgetRetired() {
    std::lock_guard<std::mutex> g(m);
    retired.clear();
  }
  // Ends every wait for good, so that a test that found a stuck thread can end.
  void releaseAll() {
    {
      std::lock_guard<std::mutex> g(m);
      released = true;
    }
    cv.notify_all();
  }
  std::mutex m;
  std::condition_variable cv;
  std::set<int> retired;
  std::atomic<int> entrySpins{0};
  int lines = 0, changes = 0, control = 0, waiting = 0, changeAfterRead = 0;
  bool counts = true;  // the driver counts changes (a pseudo-terminal does not)
  bool interrupted = false, released = false;
};

bool waitForSamples(EdgeRing& ring, std::uint32_t from, int n) {
  for (int i = 0; i < 2000; ++i) {
    std::uint32_t r = from;
    int have = 0;
    while (!ring.empty(r) && have < n) {
      ring.take(r);
      ++have;
    }
    if (have >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(SerialDevice, ModemInputsWatchedByTheCaptureThread) {
  // The capture thread uses the fake and the terminal: both outlive it.
  Pty pty;
  FakeLineOps ops;
  const int fd = open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  test::AttachedInput input(2, std::make_unique<SerialDeviceInput>("COM2", pty.path, fd, ops));
  EdgeRing& ring = edgeRing();
  ring.setLastStatus(0);
  std::uint32_t r = ring.edgesSoFar();
  test::SlicerInUse slicer(test::slicerSettings("DCD", "COM2", nullptr));
  EXPECT_EQ(ops.control & (TIOCM_DTR | TIOCM_RTS), TIOCM_RTS) << "DTR off, RTS on";

  ops.set(TIOCM_CD);
  ASSERT_TRUE(waitForSamples(ring, r, 1));
  EXPECT_TRUE(edgeLevel(ring.take(r)));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ops.set(TIOCM_CD | TIOCM_CTS);  // another input: no sample
  ops.set(TIOCM_CTS);
  ASSERT_TRUE(waitForSamples(ring, r, 1));
  const EdgeSample s = ring.take(r);
  EXPECT_FALSE(edgeLevel(s));
  EXPECT_GE(edgeInterval(s), 20u * 1193u) << "stamped when the change was seen";
  EXPECT_LT(edgeInterval(s), 60u * 1193182u);
  EXPECT_TRUE(ring.empty(r));
  EXPECT_NE(ring.statusSeenSet() & kMsrCts, 0);
}

class CountingLines : public ModemLines {
 public:
  void modemInputs(std::uint8_t, std::uint8_t bits, std::uint64_t) override {
    last = bits;
    ++calls;
  }
  std::atomic<int> calls{0};
  std::atomic<std::uint8_t> last{0};
};

// A change that comes between reading the lines and entering the wait is
// handed on at once, not held back until the line moves again.
TEST(SerialDevice, ChangeWhileTheLinesAreReadIsNotHeldBack) {
  Pty pty;
  FakeLineOps ops;
  ops.changeAfterRead = TIOCM_CD;
  const int fd = open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  CountingLines lines;
  SerialDeviceInput in("COM3", pty.path, fd, ops);
  in.start(lines);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((lines.last & kMsrDcd) == 0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  EXPECT_NE(lines.last & kMsrDcd, 0) << "the change waited for another";
  in.stop();
}

// A stop requested wherever the capture thread is (just started, reading the
// lines, between reading them and waiting, inside the wait) ends it at once,
// with no notice about the watch.
TEST(SerialDevice, StopEndsTheCaptureThreadWhereverItIs) {
  Pty pty;
  FakeLineOps ops;
  const auto notices = platformNotices().size();
  for (int i = 0; i < 300; ++i) {
    const int fd = open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    CountingLines lines;
    ops.entrySpins = (i % 2) * 50;
    auto in = std::make_unique<SerialDeviceInput>("COM3", pty.path, fd, ops);
    in->start(lines);
    if (i % 3 == 1) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (lines.calls == 0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
      ASSERT_NE(lines.calls, 0) << "the first reading never came";
    } else if (i % 3 == 2) {
      ops.set(i);  // a change in flight while the stop comes
    }
    for (int spin = 0; spin < (i * 37) % 2000; ++spin) std::atomic_signal_fence(std::memory_order_seq_cst);
    auto stopped = std::async(std::launch::async, [&] { in->stop(); });
    if (stopped.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ops.releaseAll();
      stopped.wait();
      FAIL() << "stop " << i << " missed the capture thread";
    }
    in.reset();
    ops.forgetRetired();
  }
  const auto all = platformNotices();
  for (std::size_t k = notices; k < all.size(); ++k)
    EXPECT_EQ(all[k].find("cannot watch"), std::string::npos) << all[k];
}

// What makes a stop reach a thread on its way into the wait.
TEST(SerialDevice, RetiredDescriptorIsNoTerminalButStaysOpen) {
  Pty pty;
  const int fd = open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(isatty(fd));
  SerialLineOps& ops = systemSerialLineOps();
  ops.retire(fd);
  EXPECT_FALSE(isatty(fd));
  int bits = 0;
  EXPECT_NE(ops.getLines(fd, bits), 0);
  EXPECT_NE(ops.waitChange(fd, TIOCM_CD), 0) << "fails at once";
  EXPECT_NE(fcntl(fd, F_GETFD), -1) << "still open, for the thread to close";
  close(fd);
}

}  // namespace
}  // namespace ltr
