// Debian's mosquitto broker for a test, on a loopback port, with its
// configuration and persistence in the test's own folder, and mosquitto_sub
// as a subscriber whose lines ("TOPIC PAYLOAD") the test reads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/daemon.h"
#include "tests/support/files.h"

namespace ltr::testing {

// Empty when both mosquitto and mosquitto_sub are installed; else the reason to skip.
std::string mosquittoMissing();

class MqttBroker {
 public:
  // Listens on 127.0.0.1:port; its database lives in `dir`.
  MqttBroker(const TempDir& dir, int port);
  bool start();  // again after stop(): the same port and database
  // SIGTERM: the broker saves its sessions and ends; the port stops answering.
  void stop();
  // SIGKILL: what it held in memory only is gone.
  void kill();
  int port() const { return port_; }
  std::string log() const;

 private:
  std::string config_;
  int port_;
  std::unique_ptr<Daemon> daemon_;
};

class MqttSubscriber {
 public:
  // mosquitto_sub -v on `topic` at QoS 1 with a lasting session named `id`,
  // so that a broker restarted with its database keeps what comes meanwhile.
  MqttSubscriber(int port, const std::string& topic, const std::string& id);
  // Lines received so far (a line still arriving is left out).
  std::vector<std::string> lines() const;
  // Publishes a probe with mosquitto_pub until it comes back: then the
  // subscription stands. False at the deadline.
  bool ready(const std::string& probeTopic);

 private:
  int port_;
  int probes_ = 0;
  std::unique_ptr<Process> process_;
};

}  // namespace ltr::testing
