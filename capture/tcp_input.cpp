#include "capture/tcp_input.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "capture/no_input.h"
#include "capture/platform_notice.h"

namespace ltr {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kConnectTimeoutMs = 500;  // for each address
// A refused connect is cheap: a restarted daemon is found within a tenth of
// a second, and a host that stays away is asked twice a second after that.
constexpr auto kQuickRetry = 100ms;
constexpr auto kQuickRetries = 2s;
constexpr auto kSlowRetry = 500ms;
// A connection that lasted this long was a good one: when it goes, the peer
// is asked again at once (a clean close is often a restart), and quickly
// for a while. One that the peer closes at once counts as the same outage.
constexpr auto kSteadyConnection = 1s;
constexpr auto kCloseWait = 1000ms;
// A receiver's command leaves in one burst of bytes; a byte after this much
// quiet starts a new one. Sending only from there keeps the tail of a cut
// command (a daemon reads "12500\n" as commands '1', '2', ...) off the wire.
constexpr auto kCommandGap = 5ms;

// A non-blocking connect begun: 0 (done), EINPROGRESS (fdOut set, going on)
// or an errno.
int startConnect(const addrinfo* a, int& fdOut) {
  const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
  if (fd < 0) return errno;
  // Bytes leave one at a time: without this, Nagle's wait for the peer's
  // delayed acknowledgement holds a command's tail back some 40 ms.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const int err = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
  if (err != 0 && err != EINPROGRESS) {
    ::close(fd);
    return err;
  }
  fdOut = fd;
  return err;
}

// The termination signals stay with the main loop, whose blocking reads they
// must interrupt.
template <typename F>
std::thread threadWithoutSignals(F f) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  std::thread t(std::move(f));
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return t;
}

}  // namespace

TcpInput::TcpInput(std::string portName, std::string host, std::string service)
    : portName_(std::move(portName)), host_(std::move(host)), service_(std::move(service)) {
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // At start-up, before the main loop, a connect may take its time: the
  // receiver's start-up commands follow at once.
  if (resolve()) {
    std::string why;
    const int fd = connectAny(why);
    if (fd >= 0)
      adopt(fd);
    else
      lost(why);
  }
  watcher_ = threadWithoutSignals([this] { run(); });
}

TcpInput::~TcpInput() {
  stop();
  if (addresses_ != nullptr) ::freeaddrinfo(addresses_);
  if (wake_ >= 0) ::close(wake_);
}

std::string TcpInput::name() const { return portName_ + ": tcp:" + host_ + ":" + service_; }

std::string TcpInput::describe() const {
  return "tcp:" + host_ + ":" + service_ + (connected() ? " (connected)" : " (not connected)");
}

bool TcpInput::connected() const {
  std::lock_guard<std::mutex> g(lock_);
  return fd_ >= 0 && failure_.empty();
}

void TcpInput::lost(const std::string& why) {
  if (!reported_) platformNotice(name() + ": " + why);
  reported_ = true;
}

bool TcpInput::resolve() {
  if (addresses_ != nullptr) return true;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  const int gai = ::getaddrinfo(host_.c_str(), service_.c_str(), &hints, &addresses_);
  if (gai != 0) {
    addresses_ = nullptr;
    lost(::gai_strerror(gai));
    return false;
  }
  return true;
}

int TcpInput::connectAny(std::string& why) {
  int err = ECONNREFUSED;
  for (const addrinfo* a = addresses_; a != nullptr && !stopping_; a = a->ai_next) {
    int fd = -1;
    err = startConnect(a, fd);
    if (err == 0) return fd;
    if (fd < 0) continue;
    pollfd p[2] = {{fd, POLLOUT, 0}, {wake_, POLLIN, 0}};
    const auto until = Clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
    int ready = 0;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      ready = left > 0 ? ::poll(p, wake_ >= 0 ? 2 : 1, static_cast<int>(left)) : 0;
      if (ready >= 0 || errno != EINTR) break;
    }
    err = ETIMEDOUT;
    if (ready > 0 && p[0].revents != 0) {
      socklen_t len = sizeof err;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      if (err == 0) return fd;
    }
    ::close(fd);
  }
  why = stopping_ ? std::string() : std::strerror(err);
  return -1;
}

void TcpInput::adopt(int fd) {
  // Said before the connection is seen to be up.
  if (reported_ || everConnected_) platformNotice(name() + ": connected");
  reported_ = false;
  everConnected_ = true;
  {
    std::lock_guard<std::mutex> g(lock_);
    fd_ = fd;
    failure_.clear();
    cut_ = true;  // the restore has the command in progress, if any
    std::size_t sent = 0;
    while (sent < restore_.size()) {
      const ssize_t n = ::send(fd_, restore_.data() + sent, restore_.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failure_ = std::strerror(n < 0 && errno != EAGAIN ? errno : ETIMEDOUT);
        ::shutdown(fd_, SHUT_RDWR);
        break;
      }
      sent += static_cast<std::size_t>(n);
    }
  }
}

bool TcpInput::pause(std::chrono::milliseconds wait) {
  pollfd p{wake_, POLLIN, 0};
  const auto until = Clock::now() + wait;
  while (!stopping_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return true;
    ::poll(&p, wake_ >= 0 ? 1 : 0, static_cast<int>(left));
  }
  return false;
}

std::string TcpInput::watch() {
  int fd = -1;
  {
    std::lock_guard<std::mutex> g(lock_);
    fd = fd_;
  }
  std::string why;
  char buf[512];
  while (why.empty()) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
    const int ready = ::poll(p, wake_ >= 0 ? 2 : 1, wake_ >= 0 ? -1 : 100);
    if (stopping_) return {};
    if (ready <= 0 || p[0].revents == 0) continue;
    for (;;) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0 || (n < 0 && errno == EINTR)) continue;
      if (n == 0) why = "connection closed by the peer";
      else if (errno != EAGAIN && errno != EWOULDBLOCK) why = std::strerror(errno);
      break;
    }
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!failure_.empty()) why = failure_;
    failure_.clear();
    fd_ = -1;
  }
  ::close(fd);
  return why;
}

void TcpInput::run() {
  bool up = connected(), atOnce = false;
  auto upSince = Clock::now(), outageSince = Clock::now();
  while (!stopping_) {
    if (!up) {
      const bool quick = Clock::now() - outageSince < kQuickRetries;
      if (!atOnce && !pause(quick ? kQuickRetry : kSlowRetry)) return;
      atOnce = false;
      std::string why;
      const int fd = resolve() ? connectAny(why) : -1;
      if (stopping_) {
        if (fd >= 0) ::close(fd);
        return;
      }
      if (fd < 0) {
        if (!why.empty()) lost(why);
        continue;
      }
      adopt(fd);
      upSince = Clock::now();
    }
    const std::string why = watch();
    if (why.empty()) return;
    lost(why);
    up = false;
    if (Clock::now() - upSince >= kSteadyConnection) {
      outageSince = Clock::now();
      atOnce = true;
    }
  }
}

void TcpInput::setRestoreBytes(std::string bytes) {
  std::lock_guard<std::mutex> g(lock_);
  restore_ = std::move(bytes);
  cut_ = false;  // a command begins with the next byte
}

void TcpInput::stop() {
  if (watcher_.joinable()) {
    stopping_ = true;
    if (wake_ >= 0) {
      const std::uint64_t one = 1;
      (void)!::write(wake_, &one, sizeof one);
    }
    watcher_.join();
  }
  closeGracefully();
}

// Closing with the peer's replies unread resets the connection, and a slow
// peer then loses the commands it had not read yet (the last park among
// them): send the end of stream and read until the peer closes too.
void TcpInput::closeGracefully() {
  std::lock_guard<std::mutex> g(lock_);
  if (fd_ < 0) return;
  ::shutdown(fd_, SHUT_WR);
  const auto deadline = Clock::now() + kCloseWait;
  char buf[512];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN))) continue;
    break;
  }
  ::close(fd_);
  fd_ = -1;
}

// Main loop: never waits for the peer; what cannot be sent now is dropped.
void TcpInput::transmit(std::uint8_t byte) {
  std::lock_guard<std::mutex> g(lock_);
  const auto now = Clock::now();
  if (now - lastByte_ >= kCommandGap) cut_ = false;
  lastByte_ = now;
  if (fd_ < 0 || cut_ || !failure_.empty()) return;
  for (;;) {
    const ssize_t n = ::send(fd_, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n == 1) return;
    if (n < 0 && errno == EINTR) continue;
    // A full buffer: the peer has stopped reading. Waiting would hold the
    // loop and a dropped byte would change the command, so the connection
    // goes; the watcher makes the next one, which starts with the restore.
    const int err = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? ETIMEDOUT : n < 0 ? errno : EIO;
    failure_ = std::strerror(err);
    ::shutdown(fd_, SHUT_RDWR);
    return;
  }
}

std::unique_ptr<PortInput> makeTcpInput(const std::string& portName, const std::string& address) {
  const std::size_t colon = address.rfind(':');
  std::string host = colon == std::string::npos ? "" : address.substr(0, colon);
  const std::string service = colon == std::string::npos ? "" : address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  bool numeric = !service.empty() && service.size() <= 5;
  for (char c : service) numeric = numeric && c >= '0' && c <= '9';
  if (host.empty() || !numeric || std::stoul(service) == 0 || std::stoul(service) > 65535) {
    platformNotice(portName + ": tcp:" + address + ": expected tcp:HOST:PORT");
    return std::make_unique<NoInput>("tcp:" + address + " (not a HOST:PORT)");
  }
  return std::make_unique<TcpInput>(portName, host, service);
}

}  // namespace ltr
