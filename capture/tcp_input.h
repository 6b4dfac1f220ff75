// tcp:HOST:PORT: transmitted bytes go to a TCP peer (a rig-control daemon,
// an SDR program's remote port). Bytes the peer sends are read and
// discarded. A thread of the port's own watches the connection and, when it
// goes or was never made, tries every address the name resolved to until
// one answers, so the main loop never waits for a peer. A new connection
// gets the restore bytes first (what brings a restarted receiver back to
// the state the commands so far left it in); bytes sent while there is no
// connection are dropped, and so is the rest of a command a connection
// comes up in the middle of. A peer that is absent or goes away is
// reported once.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "capture/port_input.h"

struct addrinfo;

namespace ltr {

class TcpInput : public PortInput {
 public:
  TcpInput(std::string portName, std::string host, std::string service);
  ~TcpInput() override;

  std::string describe() const override;
  void transmit(std::uint8_t byte) override;
  void setRestoreBytes(std::string bytes) override;
  void stop() override;
  bool connected() const;

 private:
  // The watcher thread: connects, watches, reconnects until stop().
  void run();
  bool resolve();
  // A connection to the first address that takes one, each waited on up
  // to the connect time-out; -1 when none did (`why` says the last reason)
  // or stop() came meanwhile.
  int connectAny(std::string& why);
  void adopt(int fd);
  // Reads and discards what the peer sends until the connection goes (its
  // reason returned) or stop() comes (empty).
  std::string watch();
  // Waits up to `wait` unless stop() comes first: false then.
  bool pause(std::chrono::milliseconds wait);
  void lost(const std::string& why);
  void closeGracefully();
  std::string name() const;

  const std::string portName_, host_, service_;

  // Shared between the main loop and the watcher.
  mutable std::mutex lock_;
  int fd_ = -1;
  bool cut_ = false;     // a connection came up mid-command: its rest is dropped
  std::string failure_;  // the main loop gave the connection up, for this reason
  std::string restore_;
  std::chrono::steady_clock::time_point lastByte_{};

  // The watcher's own (the constructor's before the thread starts).
  addrinfo* addresses_ = nullptr;
  bool reported_ = false;  // the current outage has been reported
  bool everConnected_ = false;

  int wake_ = -1;  // eventfd: stop() ends the watcher's waits
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

// `address` is HOST:PORT (HOST may be [v6 address]).
std::unique_ptr<PortInput> makeTcpInput(const std::string& portName, const std::string& address);

}  // namespace ltr
