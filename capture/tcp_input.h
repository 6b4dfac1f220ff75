// tcp:HOST:PORT: transmitted bytes go to a TCP peer (a rig-control daemon,
// an SDR program's remote port). Bytes the peer sends are read and
// discarded. A peer that is absent or goes away is reported once; the
// first byte of a command after a second tries again, and bytes meanwhile
// are dropped.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "capture/port_input.h"

namespace ltr {

class TcpInput : public PortInput {
 public:
  TcpInput(std::string portName, std::string host, std::string service);
  ~TcpInput() override;

  std::string describe() const override;
  void transmit(std::uint8_t byte) override;
  void stop() override { disconnect(); }
  bool connected() const { return fd_ >= 0; }

 private:
  bool connect();
  void disconnect();
  // Reads what the peer sent; false when it has closed the connection.
  bool drain();
  void lost(const std::string& why);

  std::string portName_, host_, service_;
  int fd_ = -1;
  bool reported_ = false;  // the current outage has been reported
  bool everConnected_ = false;
  std::chrono::steady_clock::time_point retryAfter_{};
  std::chrono::steady_clock::time_point lastByte_{};
};

// `address` is HOST:PORT (HOST may be [v6 address]).
std::unique_ptr<PortInput> makeTcpInput(const std::string& portName, const std::string& address);

}  // namespace ltr
