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
constexpr auto kRetryInterval = std::chrono::seconds(1);
// A receiver's command leaves in one burst of bytes; a byte after this much
// quiet starts a new one. Reconnecting only there keeps the tail of a cut
// command (a daemon reads "12500\n" as commands '1', '2', ...) off the wire.
constexpr auto kCommandGap = std::chrono::milliseconds(5);

// Non-blocking connect bounded by kConnectTimeoutMs: 0 or an errno.
int connectOne(const addrinfo* a, int& fdOut) {
  const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          a->ai_protocol);
  if (fd < 0) return errno;
  int err = 0;
  if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
    err = errno;
    if (err == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      const int r = ::poll(&p, 1, kConnectTimeoutMs);
      socklen_t len = sizeof err;
      if (r == 0)
        err = ETIMEDOUT;
      else if (r < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    }
  }
  if (err != 0) {
    ::close(fd);
    return err;
  }
  // Bytes leave one at a time: without this, Nagle's wait for the peer's
  // delayed acknowledgement holds a command's tail back some 40 ms.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fdOut = fd;
  return 0;
}

}  // namespace

TcpInput::TcpInput(std::string portName, std::string host, std::string service)
    : portName_(std::move(portName)), host_(std::move(host)), service_(std::move(service)) {
  connect();
}

TcpInput::~TcpInput() { disconnect(); }

std::string TcpInput::describe() const {
  return "tcp:" + host_ + ":" + service_ + (connected() ? " (connected)" : " (not connected)");
}

void TcpInput::lost(const std::string& why) {
  if (!reported_) platformNotice(portName_ + ": tcp:" + host_ + ":" + service_ + ": " + why);
  reported_ = true;
  retryAfter_ = std::chrono::steady_clock::now() + kRetryInterval;
}

bool TcpInput::connect() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int gai = ::getaddrinfo(host_.c_str(), service_.c_str(), &hints, &list);
  if (gai != 0) {
    lost(::gai_strerror(gai));
    return false;
  }
  int err = ECONNREFUSED;
  for (const addrinfo* a = list; a != nullptr && fd_ < 0; a = a->ai_next) err = connectOne(a, fd_);
  ::freeaddrinfo(list);
  if (fd_ < 0) {
    lost(std::strerror(err));
    return false;
  }
  if (reported_ || everConnected_)
    platformNotice(portName_ + ": tcp:" + host_ + ":" + service_ + ": connected");
  reported_ = false;
  everConnected_ = true;
  return true;
}

void TcpInput::disconnect() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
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

void TcpInput::transmit(std::uint8_t byte) {
  const auto now = std::chrono::steady_clock::now();
  const bool commandStart = now - lastByte_ >= kCommandGap;
  lastByte_ = now;
  if (fd_ >= 0 && !drain()) {
    disconnect();
    lost("connection closed by the peer");
    retryAfter_ = {};  // a clean close: the peer may be back at once
  }
  if (fd_ < 0) {
    if (!commandStart || now < retryAfter_ || !connect()) return;
  }
  for (;;) {
    const ssize_t n = ::send(fd_, &byte, 1, MSG_NOSIGNAL);
    if (n == 1) return;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, kConnectTimeoutMs) > 0) continue;
      errno = ETIMEDOUT;
    }
    const int err = n < 0 ? errno : EIO;
    disconnect();
    lost(std::strerror(err));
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
