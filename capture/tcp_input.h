// tcp:HOST:PORT: transmitted bytes go to a TCP peer (a rig-control daemon,
// an SDR program's remote port). Bytes the peer sends are read and
// discarded. A peer that is absent or goes away is reported once; the
// first byte of a command after a second tries again, without waiting for
// the peer to answer (bytes meanwhile are dropped, and so is the rest of a
// command a connection comes up in the middle of).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "capture/port_input.h"

struct addrinfo;

namespace ltr {

class TcpInput : public PortInput {
 public:
  TcpInput(std::string portName, std::string host, std::string service);
  ~TcpInput() override;

  std::string describe() const override;
  void transmit(std::uint8_t byte) override;
  // The connection up now has had its start-up; the next ones get these.
  void setReconnectGreeting(std::string bytes) override {
    greeting_ = std::move(bytes);
    if (connected()) greetPending_ = false;
  }
  void stop() override { closeGracefully(); }
  bool connected() const { return fd_ >= 0 && !connecting_; }

 private:
  bool resolve();
  // False when no connect could be begun (said by lost()).
  bool beginConnect();
  // A connect in progress, waited on up to `waitMs`: true once connected.
  bool finishConnect(int waitMs, bool atCommandStart);
  void connectedNow();
  void disconnect();
  // The peer reads what was sent before the connection goes (bounded).
  void closeGracefully();
  // False when the connection went (said by lost()).
  bool sendOne(std::uint8_t byte);
  // Reads what the peer sent; false when it has closed the connection.
  bool drain();
  void lost(const std::string& why);

  std::string portName_, host_, service_;
  addrinfo* addresses_ = nullptr;  // resolved once; no name lookup in the loop
  const addrinfo* next_ = nullptr;
  int fd_ = -1;
  bool connecting_ = false;
  bool cutCommand_ = false;
  std::string greeting_;
  bool greetPending_ = false;  // a new connection: the greeting goes first
  std::chrono::steady_clock::time_point connectStarted_{};
  bool reported_ = false;  // the current outage has been reported
  bool everConnected_ = false;
  std::chrono::steady_clock::time_point retryAfter_{};
  std::chrono::steady_clock::time_point lastByte_{};
};

// `address` is HOST:PORT (HOST may be [v6 address]).
std::unique_ptr<PortInput> makeTcpInput(const std::string& portName, const std::string& address);

}  // namespace ltr
