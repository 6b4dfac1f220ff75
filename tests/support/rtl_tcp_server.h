// An rtl_tcp server stand-in for the tests: it listens on a loopback port,
// sends each client the 12-byte header ("RTL0", tuner type, gain count,
// big-endian) and then cu8 samples (the given bytes over and over, from the
// start on every connection, at the given pace), and records the 5-byte
// commands it is sent. It can go away (connections refused) and come back
// on the same port.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ltr::testing {

struct RtlTcpCommand {
  std::uint8_t code;
  std::uint32_t value;
  int connection;  // 1 for the first client, 2 for the next, ...
  bool operator==(const RtlTcpCommand&) const = default;
};

class RtlTcpServer {
 public:
  // `port` 0: one the system chooses. `bytesPerSecond`: the pace of the
  // samples (4.8e6 is 2.4 Msps).
  explicit RtlTcpServer(std::string samples, double bytesPerSecond = 4.8e6, int port = 0);
  ~RtlTcpServer();
  RtlTcpServer(const RtlTcpServer&) = delete;
  RtlTcpServer& operator=(const RtlTcpServer&) = delete;

  bool listening() const;
  int port() const { return port_; }
  // Sent instead of the usual header (R820T, 29 gains) from the next client on.
  void setHeader(std::string bytes);

  std::vector<RtlTcpCommand> commands() const;
  int connections() const;
  bool clientConnected() const;
  std::uint64_t bytesSent() const;  // samples, all connections

  // The client's connection closed; the port keeps listening.
  void dropClient();
  // The client's connection and the listener closed: connects are refused.
  void goAway();
  // Listens again on the same port; false if it could not.
  bool comeBack();

 private:
  enum class Request { none, dropClient, goAway, comeBack, quit };
  void run();
  // Asks the thread and waits until it has done it.
  void ask(Request r);
  void serve(Request r);
  bool listen();
  void acceptClient();
  void readCommands();
  void sendSamples();
  void closeClient();

  const std::string samples_;
  const double bytesPerSecond_;
  int port_;
  int wake_ = -1;

  mutable std::mutex lock_;
  std::condition_variable done_;
  Request request_ = Request::none;
  bool listenOk_ = false;
  std::string header_;
  std::vector<RtlTcpCommand> commands_;
  int connections_ = 0;
  bool clientUp_ = false;
  std::uint64_t sent_ = 0;

  // The thread's own.
  int listener_ = -1, client_ = -1;
  std::string pendingCommand_;
  std::string pendingHeader_;
  std::size_t position_ = 0;         // in samples_
  std::uint64_t connectionSent_ = 0;
  std::chrono::steady_clock::time_point connectedAt_{};
  std::thread thread_;
};

}  // namespace ltr::testing
