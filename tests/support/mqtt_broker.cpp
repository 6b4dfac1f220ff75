#include "tests/support/mqtt_broker.h"

#include <unistd.h>

#include "tests/support/poll.h"

namespace ltr::testing {

std::string mosquittoMissing() {
  for (const char* p : {"mosquitto", "mosquitto_sub", "mosquitto_pub"})
    if (findProgram(p).empty())
      return std::string(p) + " not installed (Debian packages mosquitto, mosquitto-clients; tools/setup.sh installs them)";
  return {};
}

MqttBroker::MqttBroker(const TempDir& dir, int port) : config_((dir / "mosquitto.conf").string()), port_(port) {
  std::string conf = "listener " + std::to_string(port) + " 127.0.0.1\n" +
                     "allow_anonymous true\n"
                     // A subscriber away during a restart must find every event kept for it.
                     "max_queued_messages 0\n"
                     // Forwarded the moment it arrives, not held back in memory
                     // for a subscriber's acknowledgements: a killed broker
                     // then loses little of what it had acknowledged.
                     "max_inflight_messages 0\n"
                     "persistence true\n"
                     "persistence_location " + dir.path().string() + "/\n";
  // As root the broker would become the mosquitto user, who cannot write here.
  if (::geteuid() == 0) conf += "user root\n";
  dir.write("mosquitto.conf", conf);
}

bool MqttBroker::start() {
  daemon_ = std::make_unique<Daemon>(std::vector<std::string>{findProgram("mosquitto"), "-c", config_}, port_);
  return daemon_->ready();
}

void MqttBroker::stop() {
  if (!daemon_) return;
  daemon_->terminate();
  daemon_.reset();
}

void MqttBroker::kill() {
  if (!daemon_) return;
  daemon_->kill();
  daemon_.reset();
}

std::string MqttBroker::log() const { return daemon_ ? daemon_->errSoFar() : std::string(); }

MqttSubscriber::MqttSubscriber(int port, const std::string& topic, const std::string& id) : port_(port) {
  Command c;
  c.argv = {findProgram("mosquitto_sub"), "-h", "127.0.0.1", "-p", std::to_string(port), "-t", topic,
            "-v", "-q", "1", "-c", "-i", id};
  c.inheritEnv = true;
  c.limit = std::chrono::minutes(5);
  process_ = std::make_unique<Process>(c);
}

std::vector<std::string> MqttSubscriber::lines() const {
  const std::string out = process_->outSoFar();
  std::vector<std::string> v;
  for (std::size_t from = 0, nl; (nl = out.find('\n', from)) != std::string::npos; from = nl + 1)
    v.push_back(out.substr(from, nl - from));
  return v;
}

bool MqttSubscriber::ready(const std::string& probeTopic) {
  // A payload of its own each time: an earlier probe's line proves nothing now.
  const std::string payload = "probe-" + std::to_string(++probes_);
  return pollUntil(
      [&] {
        Command pub;
        pub.argv = {findProgram("mosquitto_pub"), "-h", "127.0.0.1", "-p", std::to_string(port_), "-t", probeTopic,
                    "-m", payload, "-q", "1"};
        pub.inheritEnv = true;
        pub.limit = std::chrono::seconds(5);
        run(pub);
        for (const std::string& l : lines())
          if (l == probeTopic + " " + payload) return true;
        return false;
      },
      std::chrono::seconds(10), std::chrono::milliseconds(50));
}

}  // namespace ltr::testing
