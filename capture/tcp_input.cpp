#include "capture/tcp_input.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "capture/no_input.h"
#include "capture/platform_notice.h"

namespace ltr {

namespace {

constexpr int kConnectTimeoutMs = 500;
constexpr auto kConnectTimeout = std::chrono::milliseconds(kConnectTimeoutMs);
constexpr auto kRetryInterval = std::chrono::seconds(1);
constexpr auto kCloseWait = std::chrono::milliseconds(1000);
// A receiver's command leaves in one burst of bytes; a byte after this much
// quiet starts a new one. Sending only from there keeps the tail of a cut
// command (a daemon reads "12500\n" as commands '1', '2', ...) off the wire.
constexpr auto kCommandGap = std::chrono::milliseconds(5);

// Waits up to `ms` for a connect in progress: 0, EINPROGRESS (still going)
// or the errno it failed with.
int connectResult(int fd, int ms) {
  pollfd p{fd, POLLOUT, 0};
  const int r = ::poll(&p, 1, ms);
  if (r == 0) return EINPROGRESS;
  int err = 0;
  socklen_t len = sizeof err;
  if (r < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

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

}  // namespace

TcpInput::TcpInput(std::string portName, std::string host, std::string service)
    : portName_(std::move(portName)), host_(std::move(host)), service_(std::move(service)) {
  // At start-up, before the main loop, a connect may take its time: the
  // receiver's start-up commands follow at once.
  if (beginConnect() && connecting_) finishConnect(kConnectTimeoutMs, true);
}

TcpInput::~TcpInput() {
  closeGracefully();
  if (addresses_ != nullptr) ::freeaddrinfo(addresses_);
}

std::string TcpInput::describe() const {
  return "tcp:" + host_ + ":" + service_ + (connected() ? " (connected)" : " (not connected)");
}

void TcpInput::lost(const std::string& why) {
  if (!reported_) platformNotice(portName_ + ": tcp:" + host_ + ":" + service_ + ": " + why);
  reported_ = true;
  retryAfter_ = std::chrono::steady_clock::now() + kRetryInterval;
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
  next_ = addresses_;
  return true;
}

bool TcpInput::beginConnect() {
  if (!resolve()) return false;
  int err = ECONNREFUSED;
  // Each address in turn; the first that does not fail at once is waited on.
  for (int tried = 0; fd_ < 0 && next_ != nullptr; ++tried) {
    const addrinfo* a = next_;
    next_ = next_->ai_next != nullptr ? next_->ai_next : addresses_;
    err = startConnect(a, fd_);
    if (fd_ >= 0 || next_ == addresses_) break;
  }
  if (fd_ < 0) {
    lost(std::strerror(err));
    return false;
  }
  connecting_ = err == EINPROGRESS;
  connectStarted_ = std::chrono::steady_clock::now();
  if (!connecting_) connectedNow();
  return true;
}

bool TcpInput::finishConnect(int waitMs, bool atCommandStart) {
  const int err = connectResult(fd_, waitMs);
  if (err == EINPROGRESS) {
    if (std::chrono::steady_clock::now() - connectStarted_ < kConnectTimeout) return false;
    disconnect();
    lost(std::strerror(ETIMEDOUT));
    return false;
  }
  if (err != 0) {
    disconnect();
    lost(std::strerror(err));
    return false;
  }
  connecting_ = false;
  connectedNow();
  cutCommand_ = !atCommandStart;  // came up mid-command: the rest of it is dropped
  return true;
}

void TcpInput::connectedNow() {
  greetPending_ = true;
  if (reported_ || everConnected_) platformNotice(portName_ + ": tcp:" + host_ + ":" + service_ + ": connected");
  reported_ = false;
  everConnected_ = true;
}

void TcpInput::disconnect() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  connecting_ = false;
}

// Closing with the peer's replies unread resets the connection, and a slow
// peer then loses the commands it had not read yet (the last park among
// them): send the end of stream and read until the peer closes too.
void TcpInput::closeGracefully() {
  if (fd_ < 0 || connecting_) return disconnect();
  ::shutdown(fd_, SHUT_WR);
  const auto deadline = std::chrono::steady_clock::now() + kCloseWait;
  char buf[512];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN))) continue;
    break;
  }
  disconnect();
}

bool TcpInput::drain() {
  char buf[512];
  for (;;) {
    const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n == 0) return false;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
}

// Main loop: never waits for a peer that is slow to answer a connect; the
// bytes meanwhile are dropped.
void TcpInput::transmit(std::uint8_t byte) {
  const auto now = std::chrono::steady_clock::now();
  const bool commandStart = now - lastByte_ >= kCommandGap;
  lastByte_ = now;
  if (commandStart) cutCommand_ = false;
  if (fd_ >= 0 && !connecting_ && !drain()) {
    disconnect();
    lost("connection closed by the peer");
    retryAfter_ = {};  // a clean close: the peer may be back at once
  }
  if (fd_ < 0) {
    if (!commandStart || now < retryAfter_ || !beginConnect()) return;
  }
  if (connecting_ && !finishConnect(0, commandStart)) return;
  if (cutCommand_) return;
  if (greetPending_) {
    greetPending_ = false;
    for (char c : greeting_)
      if (!sendOne(static_cast<std::uint8_t>(c))) return;
  }
  sendOne(byte);
}

bool TcpInput::sendOne(std::uint8_t byte) {
  for (;;) {
    const ssize_t n = ::send(fd_, &byte, 1, MSG_NOSIGNAL);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    // A full buffer: the peer has stopped reading. Waiting would hold the
    // loop and a dropped byte would change the command, so the connection
    // goes; the next one starts with a whole command.
    const int err = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? ETIMEDOUT : n < 0 ? errno : EIO;
    disconnect();
    lost(std::strerror(err));
    return false;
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
