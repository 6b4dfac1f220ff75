#include "tests/support/rtl_tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ltr::testing {

namespace {

using Clock = std::chrono::steady_clock;

std::string defaultHeader() {
  const unsigned char h[12] = {'R', 'T', 'L', '0', 0, 0, 0, 5, 0, 0, 0, 29};  // R820T, 29 gains
  return std::string(reinterpret_cast<const char*>(h), sizeof h);
}

constexpr int kTickMs = 2;
constexpr double kMaxBacklogSeconds = 0.5;  // a slow reader is not flooded later

}  // namespace

RtlTcpServer::RtlTcpServer(std::string samples, double bytesPerSecond, int port)
    : samples_(std::move(samples)), bytesPerSecond_(bytesPerSecond), port_(port), header_(defaultHeader()) {
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  listenOk_ = listen();
  thread_ = std::thread([this] { run(); });
}

RtlTcpServer::~RtlTcpServer() {
  ask(Request::quit);
  thread_.join();
  closeClient();
  if (listener_ >= 0) ::close(listener_);
  if (wake_ >= 0) ::close(wake_);
}

bool RtlTcpServer::listen() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener_ < 0) return false;
  int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port_));
  socklen_t len = sizeof a;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 4) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(listener_);
    listener_ = -1;
    return false;
  }
  port_ = ntohs(a.sin_port);
  return true;
}

bool RtlTcpServer::listening() const {
  std::lock_guard<std::mutex> g(lock_);
  return listenOk_;
}

void RtlTcpServer::setHeader(std::string bytes) {
  std::lock_guard<std::mutex> g(lock_);
  header_ = std::move(bytes);
}

std::vector<RtlTcpCommand> RtlTcpServer::commands() const {
  std::lock_guard<std::mutex> g(lock_);
  return commands_;
}

int RtlTcpServer::connections() const {
  std::lock_guard<std::mutex> g(lock_);
  return connections_;
}

bool RtlTcpServer::clientConnected() const {
  std::lock_guard<std::mutex> g(lock_);
  return clientUp_;
}

std::uint64_t RtlTcpServer::bytesSent() const {
  std::lock_guard<std::mutex> g(lock_);
  return sent_;
}

void RtlTcpServer::dropClient() { ask(Request::dropClient); }
void RtlTcpServer::goAway() { ask(Request::goAway); }

bool RtlTcpServer::comeBack() {
  ask(Request::comeBack);
  return listening();
}

void RtlTcpServer::ask(Request r) {
  std::unique_lock<std::mutex> g(lock_);
  request_ = r;
  const std::uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
  done_.wait(g, [this] { return request_ == Request::none; });
}

void RtlTcpServer::serve(Request r) {
  if (r == Request::dropClient || r == Request::goAway) closeClient();
  if (r == Request::goAway && listener_ >= 0) {
    ::close(listener_);
    listener_ = -1;
  }
  bool ok = listener_ >= 0;
  if (r == Request::comeBack && listener_ < 0) ok = listen();
  std::lock_guard<std::mutex> g(lock_);
  if (r == Request::goAway) listenOk_ = false;
  if (r == Request::comeBack) listenOk_ = ok;
}

void RtlTcpServer::closeClient() {
  if (client_ >= 0) ::close(client_);
  client_ = -1;
  pendingCommand_.clear();
  std::lock_guard<std::mutex> g(lock_);
  clientUp_ = false;
}

void RtlTcpServer::acceptClient() {
  const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  closeClient();  // one client at a time, as the real server
  client_ = fd;
  position_ = 0;
  connectionSent_ = 0;
  connectedAt_ = Clock::now();
  std::lock_guard<std::mutex> g(lock_);
  pendingHeader_ = header_;
  ++connections_;
  clientUp_ = true;
}

void RtlTcpServer::readCommands() {
  char buf[256];
  for (;;) {
    const ssize_t n = ::recv(client_, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      closeClient();
      return;
    }
    pendingCommand_.append(buf, static_cast<std::size_t>(n));
    while (pendingCommand_.size() >= 5) {
      const auto* p = reinterpret_cast<const unsigned char*>(pendingCommand_.data());
      const std::uint32_t v = static_cast<std::uint32_t>(p[1]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
                              static_cast<std::uint32_t>(p[3]) << 8 | p[4];
      {
        std::lock_guard<std::mutex> g(lock_);
        commands_.push_back({p[0], v, connections_});
      }
      pendingCommand_.erase(0, 5);
    }
  }
}

void RtlTcpServer::sendSamples() {
  while (!pendingHeader_.empty()) {
    const ssize_t n = ::send(client_, pendingHeader_.data(), pendingHeader_.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      closeClient();
      return;
    }
    pendingHeader_.erase(0, static_cast<std::size_t>(n));
  }
  if (samples_.empty()) return;
  const double elapsed = std::chrono::duration<double>(Clock::now() - connectedAt_).count();
  auto due = static_cast<std::uint64_t>(elapsed * bytesPerSecond_);
  const auto backlog = static_cast<std::uint64_t>(kMaxBacklogSeconds * bytesPerSecond_);
  if (due > connectionSent_ + backlog) {  // the reader fell behind: what it missed is dropped, as a server does
    connectionSent_ = due - backlog;
  }
  while (connectionSent_ < due && client_ >= 0) {
    const std::size_t chunk =
        std::min<std::uint64_t>({due - connectionSent_, samples_.size() - position_, std::uint64_t{1} << 16});
    const ssize_t n = ::send(client_, samples_.data() + position_, chunk, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      closeClient();
      return;
    }
    connectionSent_ += static_cast<std::uint64_t>(n);
    position_ = (position_ + static_cast<std::size_t>(n)) % samples_.size();
    std::lock_guard<std::mutex> g(lock_);
    sent_ += static_cast<std::uint64_t>(n);
  }
}

void RtlTcpServer::run() {
  for (;;) {
    pollfd p[3] = {{wake_, POLLIN, 0}, {listener_, POLLIN, 0}, {client_, POLLIN, 0}};
    ::poll(p, 3, kTickMs);  // negative descriptors are left out by poll itself
    if (p[0].revents != 0) {
      std::uint64_t count = 0;
      (void)!::read(wake_, &count, sizeof count);
    }
    Request r;
    {
      std::lock_guard<std::mutex> g(lock_);
      r = request_;
    }
    if (r != Request::none) {
      if (r != Request::quit) serve(r);
      {
        std::lock_guard<std::mutex> g(lock_);
        request_ = Request::none;
      }
      done_.notify_all();
      if (r == Request::quit) return;
    }
    if (listener_ >= 0 && p[1].revents != 0) acceptClient();
    if (client_ >= 0 && p[2].revents != 0) readCommands();
    if (client_ >= 0) sendSamples();
  }
}

}  // namespace ltr::testing
