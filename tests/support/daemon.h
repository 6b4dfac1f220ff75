// Real servers for the tests (the rig-control daemon, an MQTT broker),
// started by the test on a loopback port and stopped at the end of its
// scope, whatever way the test leaves it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace ltr::testing {

// The full path of a program in the standard places or PATH; empty when absent.
std::string findProgram(const std::string& name);

// A loopback TCP port that was free a moment ago.
int freeLoopbackPort();

// True when a connection to 127.0.0.1:port is accepted.
bool acceptsConnections(int port);

class Daemon {
 public:
  // Starts argv and waits (bounded) until 127.0.0.1:port accepts connections.
  Daemon(std::vector<std::string> argv, int port, std::chrono::milliseconds ready = std::chrono::seconds(10));
  bool ready() const { return ready_; }
  int port() const { return port_; }
  // SIGKILL to the whole group, then reaped; the port stops answering.
  void kill();
  // SIGTERM, so that it may save its state; reaped (SIGKILL past its limit).
  void terminate();
  std::string errSoFar() const { return process_ ? process_->errSoFar() : std::string(); }

 private:
  std::unique_ptr<Process> process_;
  int port_;
  bool ready_ = false;
};

// One request on a fresh connection to 127.0.0.1:port: `text` sent, then
// every byte received until `lines` newlines have come or the limit passes.
std::optional<std::string> exchange(int port, const std::string& text, int lines,
                                    std::chrono::milliseconds limit = std::chrono::seconds(2));

}  // namespace ltr::testing
