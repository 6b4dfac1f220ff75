#include "capture/iq_rtltcp.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#include "capture/iq_file_source.h"
#include "capture/iq_format.h"
#include "capture/platform_notice.h"
#include "console/stop_request.h"

namespace ltr {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum Command : std::uint8_t {
  kSetFrequency = 0x01,
  kSetSampleRate = 0x02,
  kSetGainMode = 0x03,
  kSetGain = 0x04,
  kSetCorrection = 0x05,
  kSetAgcMode = 0x08,
};
constexpr std::size_t kHeaderBytes = 12;
constexpr char kMagic[] = "RTL0";

constexpr int kConnectTimeoutMs = 500;  // for each address
constexpr int kHeaderTimeoutMs = 2000;
// A server sends without pause; one silent this long has hung (its dongle
// unplugged, say) and is asked again.
constexpr int kSilenceLimitMs = 3000;
// As the tcp port: quickly at first (a restart), then twice a second.
constexpr auto kQuickRetry = 100ms;
constexpr auto kQuickRetries = 2s;
constexpr auto kSlowRetry = 500ms;

constexpr const char* kTuners[] = {"unknown tuner", "E4000", "FC0012", "FC0013", "FC2580", "R820T", "R828D"};

void put(std::vector<std::uint8_t>& out, Command c, std::uint32_t v) {
  out.insert(out.end(), {c, static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

std::uint32_t be32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// A signed value as the server reads it back (a cast of the uint32).
std::uint32_t asWire(long v) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(v)); }

class RtlTcpSource final : public IqSource {
 public:
  RtlTcpSource(std::string host, std::string service, const IqSourceSettings& s)
      : value_("rtltcp:" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + service),
        host_(std::move(host)),
        service_(std::move(service)),
        settings_(s),
        setup_(rtlTcpSetupCommands(s)) {}

  ~RtlTcpSource() override {
    drop();
    if (addresses_ != nullptr) ::freeaddrinfo(addresses_);
  }

  std::string describe() const override {
    std::lock_guard<std::mutex> g(lock_);
    return value_ + " (" + (tuner_.empty() ? "" : tuner_ + ", ") +
           iqTuningText(settings_.sampleRate, settings_.centreHz) + (connected_ ? ", connected)" : ", not connected)");
  }
  double sampleRate() const override { return settings_.sampleRate; }
  double centreHz() const override { return settings_.centreHz; }
  bool isFile() const override { return false; }
  bool appliesCorrection() const override { return settings_.ppmFixed; }
  std::uint64_t lostSamples() const override { return lost_.load(); }
  void stop() override { wake_.wake(); }

  std::size_t read(IqSample* out, std::size_t max) override {
    while (!stopped()) {
      if (!reader_ && !connect()) {
        if (!pause()) break;
        continue;
      }
      const std::size_t n = reader_->read(out, max);
      if (n > 0) {
        heard(n);
        return n;
      }
      if (!reader_->ended()) break;  // stopped
      lost(reader_->error().empty() ? "connection closed by the server" : reader_->error());
      drop();
    }
    return 0;
  }

 private:
  bool stopped() const { return wake_.woken() || stopRequestSignal() != 0; }

  // Waits out the retry interval; false when stopped meanwhile.
  bool pause() {
    const auto wait = Clock::now() - outageSince_ < kQuickRetries ? kQuickRetry : kSlowRetry;
    pollfd p[2] = {{wake_.fd(), POLLIN, 0}, {stopRequestFd(), POLLIN, 0}};
    const auto until = Clock::now() + wait;
    while (!stopped()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return true;
      ::poll(p, p[1].fd >= 0 ? 2 : 1, static_cast<int>(left));
    }
    return false;
  }

  void lost(const std::string& why) {
    if (!outage_) {
      outage_ = true;
      outageSince_ = Clock::now();
    }
    if (!reported_) platformNotice(value_ + ": " + why + "; trying again");
    reported_ = true;
    connected_ = false;
  }

  // The first samples of a connection: the outage before it is over.
  void heard(std::size_t n) {
    const auto now = Clock::now();
    if (outage_ && everHeard_) {
      const double seconds = std::chrono::duration<double>(now - lastHeard_).count();
      const auto missed = static_cast<std::uint64_t>(std::llround(seconds * settings_.sampleRate));
      lost_ += missed;
      platformNotice(value_ + ": connected again (about " + std::to_string(missed) + " samples lost)");
    } else if (outage_ && reported_) {
      platformNotice(value_ + ": connected");
    }
    outage_ = false;
    reported_ = false;
    everHeard_ = true;
    lastHeard_ = now;
    (void)n;
  }

  bool resolve() {
    if (addresses_ != nullptr) return true;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const int gai = ::getaddrinfo(host_.c_str(), service_.c_str(), &hints, &addresses_);
    if (gai == 0) return true;
    addresses_ = nullptr;
    lost(::gai_strerror(gai));
    return false;
  }

  // Waits for `events` on fd up to timeoutMs; false on time-out or stop.
  bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p[3] = {{fd, events, 0}, {wake_.fd(), POLLIN, 0}, {stopRequestFd(), POLLIN, 0}};
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0 || stopped()) return false;
      const int ready = ::poll(p, p[2].fd >= 0 ? 3 : 2, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || p[1].revents != 0 || p[2].revents != 0) return false;
      if (p[0].revents != 0) return true;
    }
  }

  // A connection to the first address that takes one, or -1 (`why` set).
  int connectAny(std::string& why) {
    int err = ECONNREFUSED;
    for (const addrinfo* a = addresses_; a != nullptr && !stopped(); a = a->ai_next) {
      const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) {
        err = errno;
        continue;
      }
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      err = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
      if (err == EINPROGRESS) {
        err = ETIMEDOUT;
        if (waitFor(fd, POLLOUT, kConnectTimeoutMs)) {
          socklen_t len = sizeof err;
          if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        }
      }
      if (err == 0) return fd;
      ::close(fd);
    }
    why = std::strerror(err);
    return -1;
  }

  bool sendAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
      if (k < 0 && (errno == EINTR)) continue;
      if (k < 0 && errno == EAGAIN) {
        if (!waitFor(fd, POLLOUT, kHeaderTimeoutMs)) return false;
        continue;
      }
      if (k <= 0) return false;
      p += k;
      n -= static_cast<std::size_t>(k);
    }
    return true;
  }

  // The server's header; empty when it is one, else what is wrong.
  std::string readHeader(int fd) {
    unsigned char h[kHeaderBytes];
    std::size_t have = 0;
    while (have < kHeaderBytes) {
      if (!waitFor(fd, POLLIN, kHeaderTimeoutMs)) return stopped() ? "stopped" : "no rtl_tcp header from the server";
      const ssize_t k = ::recv(fd, h + have, kHeaderBytes - have, 0);
      if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (k <= 0) return k == 0 ? "connection closed by the server" : std::strerror(errno);
      have += static_cast<std::size_t>(k);
    }
    if (std::memcmp(h, kMagic, 4) != 0) return "not an rtl_tcp server (no RTL0 header)";
    const std::uint32_t tuner = be32(h + 4);
    std::lock_guard<std::mutex> g(lock_);
    tuner_ = tuner < std::size(kTuners) ? kTuners[tuner] : "tuner " + std::to_string(tuner);
    return {};
  }

  bool connect() {
    if (!resolve()) return false;
    std::string why;
    const int fd = connectAny(why);
    if (fd < 0) {
      if (!stopped()) lost(why);
      return false;
    }
    if (!sendAll(fd, setup_.data(), setup_.size())) why = std::strerror(errno != 0 ? errno : EIO);
    else why = readHeader(fd);
    if (!why.empty()) {
      ::close(fd);
      if (!stopped()) lost(why);
      return false;
    }
    fd_ = fd;
    reader_ = std::make_unique<IqByteReader>(fd_, IqFormat::cu8, wake_);
    reader_->setIdleLimit(kSilenceLimitMs);
    connected_ = true;
    return true;
  }

  void drop() {
    reader_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    connected_ = false;
  }

  const std::string value_, host_, service_;
  const IqSourceSettings settings_;
  const std::vector<std::uint8_t> setup_;
  IqWake wake_;
  std::atomic<std::uint64_t> lost_{0};
  std::atomic<bool> connected_{false};
  mutable std::mutex lock_;
  std::string tuner_;  // under lock_

  // The reading thread's own.
  addrinfo* addresses_ = nullptr;
  int fd_ = -1;
  std::unique_ptr<IqByteReader> reader_;
  bool outage_ = true;     // no samples since the last connection failed (or ever)
  bool reported_ = false;  // the outage has been said
  bool everHeard_ = false;
  Clock::time_point outageSince_ = Clock::now(), lastHeard_{};
};

bool splitHostPort(const std::string& address, std::string& host, std::string& service) {
  const std::size_t colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  host = address.substr(0, colon);
  service = address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty() || service.empty() || service.size() > 5) return false;
  for (char c : service)
    if (c < '0' || c > '9') return false;
  const unsigned long port = std::stoul(service);
  return port >= 1 && port <= 65535;
}

}  // namespace

std::vector<std::uint8_t> rtlTcpSetupCommands(const IqSourceSettings& s) {
  std::vector<std::uint8_t> out;
  put(out, kSetSampleRate, static_cast<std::uint32_t>(std::llround(s.sampleRate)));
  // The server takes whole ppm; the rest of a fraction is left to the drift.
  if (s.ppmFixed) put(out, kSetCorrection, asWire(std::lround(s.ppm)));
  put(out, kSetFrequency, static_cast<std::uint32_t>(std::llround(s.centreHz)));
  const bool manual = !std::isnan(s.gainDb);
  put(out, kSetGainMode, manual ? 1 : 0);
  if (manual) put(out, kSetGain, asWire(std::lround(s.gainDb * 10)));
  put(out, kSetAgcMode, 0);
  return out;
}

std::unique_ptr<IqSource> makeRtlTcpSource(const std::string& address, const IqSourceSettings& settings) {
  const std::string value = "rtltcp:" + address;
  std::string host, service;
  if (!splitHostPort(address, host, service)) return makeFailedIqSource(value, "expected rtltcp:HOST:PORT");
  if (std::string why = iqTuningProblem(settings); !why.empty()) return makeFailedIqSource(value, why);
  constexpr double kMaxWire = 4294967295.0;  // the commands' uint32
  if (settings.centreHz > kMaxWire) return makeFailedIqSource(value, "rtl_tcp tunes up to 4294.967295 MHz");
  if (settings.sampleRate > kMaxWire) return makeFailedIqSource(value, "sample rate beyond what rtl_tcp takes");
  return std::make_unique<RtlTcpSource>(host, service, settings);
}

}  // namespace ltr
